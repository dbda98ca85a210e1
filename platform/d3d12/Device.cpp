/*
 * Implements the ID3D12Device interface on one Vulkan device that owns a single queue. Create
 * builds a Device, and Initialize requires Vulkan 1.3, picks a family with graphics and compute,
 * enables every feature the device reports and the optional extensions it has, then starts the
 * queue scheduler and the fence watcher. The destructor stops them again before it destroys the
 * VkDevice. Each creation method builds its child object and passes it to Hand, which gives the
 * caller the requested interface and drops the creation reference. Unsupported methods null their
 * output and return E_NOTIMPL, and D3D12CreateDevice is the exported entry point that maps an
 * adapter, or the first enumerated physical device, to a new Device.
 */
#include "d3d12/Device.h"
#include "d3d12/AdapterLink.h"
#include "d3d12/CommandAllocator.h"
#include "d3d12/CommandList.h"
#include "d3d12/CommandSignature.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/DescriptorHeap.h"
#include "d3d12/Fence.h"
#include "d3d12/Footprints.h"
#include "d3d12/Formats.h"
#include "d3d12/PipelineFactory.h"
#include "d3d12/QueryHeap.h"
#include "d3d12/Resource.h"
#include "d3d12/VulkanInstance.h"

#include <cstring>
#include <vector>

namespace platform::d3d12 {
namespace {

// Uses the two-call enumeration: the first call gets the count and the second fills the vector. A
// linear strcmp search follows, and an empty list gives false.
bool HasDeviceExtension(VkPhysicalDevice physical, const char* name)
{
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, extensions.data());
    for (const VkExtensionProperties& e : extensions)
        if (std::strcmp(e.extensionName, name) == 0)
            return true;
    return false;
}

// The family that can do everything; D3D12's three queue types share it.
bool FindUniversalFamily(VkPhysicalDevice physical, uint32_t* family)
{
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
    constexpr VkQueueFlags kNeeded = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    // The first pass prefers a graphics+compute family that also reports timestamp bits, so
    // timestamp queries can work. Example: family 0 is compute only, family 1 is graphics+compute
    // with 0 timestamp bits, family 2 is graphics+compute with 64 bits; this pass picks 2.
    for (uint32_t i = 0; i < count; ++i) {
        if ((families[i].queueFlags & kNeeded) == kNeeded && families[i].timestampValidBits > 0) {
            *family = i;
            return true;
        }
    }
    // The second pass takes any graphics+compute family, even without timestamps. In the example
    // without family 2, it picks 1.
    for (uint32_t i = 0; i < count; ++i) {
        if ((families[i].queueFlags & kNeeded) == kNeeded) {
            *family = i;
            return true;
        }
    }
    // No family qualifies, so Initialize returns E_FAIL.
    return false;
}

// Takes over the caller's creation reference. A null out releases the object and returns S_FALSE,
// which only reports that creation would succeed. Otherwise QueryInterface adds the caller's
// reference, and the Release that follows drops the creation reference. If QueryInterface fails,
// that Release gives up the only reference held here.
template <class T>
HRESULT Hand(T* object, REFIID riid, void** out)
{
    if (!out) {
        object->Release();
        return S_FALSE;
    }
    HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

} // namespace

// These free functions let DeviceChild.h reference-count and query a Device while only
// forward-declaring it.
void AddDeviceRef(Device* device) { device->AddRef(); }
void ReleaseDeviceRef(Device* device) { device->Release(); }
HRESULT QueryDevice(Device* device, REFIID riid, void** out) { return device->QueryInterface(riid, out); }

// *out is written only on success. On failure the half-initialized device is released, and its
// destructor skips teardown when no VkDevice was created.
HRESULT Device::Create(VkPhysicalDevice physical, Device** out)
{
    Device* device = new Device();
    HRESULT hr = device->Initialize(physical);
    if (FAILED(hr)) {
        device->Release();
        return hr;
    }
    *out = device;
    return S_OK;
}

HRESULT Device::Initialize(VkPhysicalDevice physical)
{
    const VulkanInstance& vk = GetVulkanInstance();
    m_physical = physical;
    vkGetPhysicalDeviceProperties(physical, &m_properties);
    vkGetPhysicalDeviceMemoryProperties(physical, &m_memory);
    // Both checks run before any Vulkan object is created, so this early return has nothing to
    // clean up.
    if (m_properties.apiVersion < VK_API_VERSION_1_3 || !FindUniversalFamily(physical, &m_queueFamily))
        return E_FAIL;

    // Everything the implementation offers is enabled: D3D12 semantics lean on
    // robustness, BC textures, storage formats and so on.
    VkPhysicalDeviceRobustness2FeaturesEXT robustness{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    // The chain runs features -> v11 -> v12 -> v13, plus robustness when the extension exists.
    // vkGetPhysicalDeviceFeatures2 fills this same chain, which then becomes the pNext of
    // VkDeviceCreateInfo, so every reported feature is requested.
    VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan12Features v12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &v13};
    VkPhysicalDeviceVulkan11Features v11{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES, &v12};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &v11};
    std::vector<const char*> extensions;
    // The robustness struct is linked only when the extension is present. Otherwise it stays
    // zeroed, and nullDescriptor below reads false.
    if (HasDeviceExtension(physical, VK_EXT_ROBUSTNESS_2_EXTENSION_NAME)) {
        extensions.push_back(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME);
        v13.pNext = &robustness;
        m_features.robustness2 = true;
    }
    if (HasDeviceExtension(physical, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME)) {
        extensions.push_back(VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
        m_features.pushDescriptor = true;
    }
    // The swapchain is enabled only when the instance has surface support, because presenting
    // needs both.
    if (vk.surfaces && HasDeviceExtension(physical, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        m_features.swapchain = true;
    }
    // This query must come after the robustness link above, or that struct would not be filled.
    vkGetPhysicalDeviceFeatures2(physical, &features);
    // The shader build packs structured buffers as D3D12 does, which only
    // scalar block layout can read.
    if (!v12.timelineSemaphore || !v12.scalarBlockLayout || !v13.synchronization2 || !v13.dynamicRendering)
        return E_FAIL;
    // Robust buffer access 2 requires the first version as well.
    if (robustness.robustBufferAccess2 && !features.features.robustBufferAccess)
        robustness.robustBufferAccess2 = VK_FALSE;
    // These flags record what was actually enabled, and other objects read them through
    // Features().
    m_features.textureCompressionBC = features.features.textureCompressionBC;
    m_features.nullDescriptor = robustness.nullDescriptor;

    // Creates one queue with priority 1.0. Every D3D12 queue type maps onto it.
    float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = m_queueFamily;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;

    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features};
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = uint32_t(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    if (vkCreateDevice(physical, &info, nullptr, &m_device) != VK_SUCCESS) {
        // Resets the handle so the destructor sees null and skips watcher, scheduler and device
        // teardown.
        m_device = VK_NULL_HANDLE;
        return E_FAIL;
    }
    vkGetDeviceQueue(m_device, m_queueFamily, 0, &m_queue);
    // The name function is fetched only when the instance has debug utils. A null pointer makes
    // SetDebugName a no-op.
    if (vk.debugUtils)
        m_setObjectName = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetDeviceProcAddr(m_device, "vkSetDebugUtilsObjectNameEXT"));

    // These start last, so no earlier failure path has to stop them. The scheduler is initialized
    // before the watcher starts, and the destructor stops them in the reverse order.
    m_scheduler.Initialize(this);
    m_watcher.Start(this);
    return S_OK;
}

Device::~Device()
{
    // A device whose creation failed never started the scheduler or watcher.
    if (!m_device)
        return;
    // The watcher stops before the scheduler shuts down, and both finish before vkDestroyDevice,
    // because they hold `this` and use the VkDevice.
    m_watcher.Stop();
    m_scheduler.Shutdown();
    vkDestroyDevice(m_device, nullptr);
}

// Returns the first allowed type that has all required and all preferred flags. Failing that, it
// returns the first allowed type that has only the required flags, or -1. Example: typeBits
// 0b0110, required DEVICE_LOCAL, preferred HOST_VISIBLE; types 1 and 2 are device-local and only
// type 2 is host-visible, so the result is 2. Without type 2 the result is 1.
int32_t Device::FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required,
                               VkMemoryPropertyFlags preferred) const
{
    int32_t fallback = -1;
    for (uint32_t i = 0; i < m_memory.memoryTypeCount; ++i) {
        // Bit i of typeBits marks memory type i as allowed for the resource.
        if (!(typeBits & (1u << i)))
            continue;
        VkMemoryPropertyFlags flags = m_memory.memoryTypes[i].propertyFlags;
        if ((flags & required) != required)
            continue;
        if ((flags & preferred) == preferred)
            return int32_t(i);
        if (fallback < 0)
            fallback = int32_t(i);
    }
    return fallback;
}

// Chains VkFormatProperties3 into VkFormatProperties2 so the 64-bit flag set is filled. Only the
// optimal-tiling features are returned.
VkFormatFeatureFlags2 Device::FormatFeatures(VkFormat format) const
{
    VkFormatProperties3 features{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3};
    VkFormatProperties2 props{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2, &features};
    vkGetPhysicalDeviceFormatProperties2(m_physical, format, &props);
    return features.optimalTilingFeatures;
}

void Device::SetDebugName(VkObjectType type, uint64_t handle, const std::wstring& name) const
{
    // Skips the call when debug utils is absent or the handle is null.
    if (!m_setObjectName || !handle)
        return;
    std::string narrow = NarrowName(name);
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    // narrow stays alive until m_setObjectName returns, so the pointer stays valid during the
    // call.
    info.pObjectName = narrow.c_str();
    m_setObjectName(m_device, &info);
}

void Device::OnNameChanged()
{
    // The dispatchable VkDevice pointer is passed as the 64-bit object handle the debug-utils call
    // expects.
    SetDebugName(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<uint64_t>(m_device), m_name);
}

void Device::MarkLost()
{
    // exchange makes the call idempotent. Only the first caller notifies the scheduler and wakes
    // the watcher, and later or concurrent callers return at once.
    if (m_lost.exchange(true))
        return;
    m_scheduler.OnDeviceLost();
    m_watcher.Wake();
}

void SimulateDeviceLoss(ID3D12Device* device)
{
    // ToDevice is a static_cast, so the interface must be a Device of this layer.
    ToDevice(device)->MarkLost();
}

// ---------------------------------------------------------------- creation

HRESULT STDMETHODCALLTYPE Device::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** out)
{
    // A null description is rejected before anything is created.
    if (!desc)
        return E_INVALIDARG;
    CommandQueue* queue = nullptr;
    HRESULT hr = CommandQueue::Create(this, *desc, &queue);
    // Failure codes from Create pass through. On success Hand turns the creation reference into
    // the caller's interface.
    return FAILED(hr) ? hr : Hand(queue, riid, out);
}

HRESULT STDMETHODCALLTYPE Device::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** out)
{
    CommandAllocator* allocator = nullptr;
    HRESULT hr = CommandAllocator::Create(this, type, &allocator);
    return FAILED(hr) ? hr : Hand(allocator, riid, out);
}

HRESULT STDMETHODCALLTYPE Device::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc,
                                                              REFIID riid, void** out)
{
    // The graphics and compute variants both forward to the same overloaded helper.
    return CreatePipelineStateObject(this, desc, riid, out);
}

HRESULT STDMETHODCALLTYPE Device::CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc,
                                                             REFIID riid, void** out)
{
    return CreatePipelineStateObject(this, desc, riid, out);
}

// The node mask is ignored. The allocator is static_cast to this layer's type, so it must come
// from this device.
HRESULT STDMETHODCALLTYPE Device::CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type,
                                                    ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial,
                                                    REFIID riid, void** out)
{
    if (!allocator)
        return E_INVALIDARG;
    CommandList* list = nullptr;
    HRESULT hr = CommandList::Create(this, type, static_cast<CommandAllocator*>(allocator), initial, &list);
    return FAILED(hr) ? hr : Hand(list, riid, out);
}

HRESULT STDMETHODCALLTYPE Device::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid,
                                                       void** out)
{
    if (!desc)
        return E_INVALIDARG;
    DescriptorHeap* heap = nullptr;
    HRESULT hr = DescriptorHeap::Create(this, *desc, &heap);
    return FAILED(hr) ? hr : Hand(heap, riid, out);
}

UINT STDMETHODCALLTYPE Device::GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE)
{
    // Every heap type uses the same step, the size of one Descriptor. CPU handles therefore
    // advance by one Descriptor for each slot.
    return UINT(sizeof(Descriptor));
}

HRESULT STDMETHODCALLTYPE Device::CreateRootSignature(UINT, const void* blob, SIZE_T size, REFIID riid, void** out)
{
    // The node mask is ignored, and the serialized blob goes to the helper unchanged.
    return CreateRootSignatureObject(this, blob, size, riid, out);
}

HRESULT STDMETHODCALLTYPE Device::CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap,
                                                          D3D12_HEAP_FLAGS heapFlags, const D3D12_RESOURCE_DESC* desc,
                                                          D3D12_RESOURCE_STATES state, const D3D12_CLEAR_VALUE* clear,
                                                          REFIID riid, void** out)
{
    // Both the heap properties and the resource description must be present.
    if (!heap || !desc)
        return E_INVALIDARG;
    Resource* resource = nullptr;
    HRESULT hr = Resource::CreateCommitted(this, *heap, heapFlags, *desc, state, clear, &resource);
    return FAILED(hr) ? hr : Hand(resource, riid, out);
}

HRESULT STDMETHODCALLTYPE Device::CreateFence(UINT64 initialValue, D3D12_FENCE_FLAGS, REFIID riid, void** out)
{
    Fence* fence = nullptr;
    // The fence flags are ignored; only the initial value is used.
    HRESULT hr = Fence::Create(this, initialValue, &fence);
    return FAILED(hr) ? hr : Hand(fence, riid, out);
}

HRESULT STDMETHODCALLTYPE Device::CreateQueryHeap(const D3D12_QUERY_HEAP_DESC* desc, REFIID riid, void** out)
{
    if (!desc)
        return E_INVALIDARG;
    QueryHeap* heap = nullptr;
    HRESULT hr = QueryHeap::Create(this, *desc, &heap);
    return FAILED(hr) ? hr : Hand(heap, riid, out);
}

// ---------------------------------------------------------------- unsupported

HRESULT STDMETHODCALLTYPE Device::CreateHeap(const D3D12_HEAP_DESC*, REFIID, void** out)
{
    // Unsupported creation methods clear the output so callers never read a stale pointer.
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Device::CreatePlacedResource(ID3D12Heap*, UINT64, const D3D12_RESOURCE_DESC*,
                                                       D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*, REFIID,
                                                       void** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Device::CreateReservedResource(const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES,
                                                         const D3D12_CLEAR_VALUE*, REFIID, void** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Device::CreateSharedHandle(ID3D12DeviceChild*, const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR,
                                                     HANDLE*)
{
    // This method and OpenSharedHandleByName have no interface output to clear.
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Device::OpenSharedHandle(HANDLE, REFIID, void** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Device::OpenSharedHandleByName(LPCWSTR, DWORD, HANDLE*)
{
    return E_NOTIMPL;
}

// Residency is not tracked, so both calls succeed with no effect.
HRESULT STDMETHODCALLTYPE Device::MakeResident(UINT, ID3D12Pageable* const*) { return S_OK; }
HRESULT STDMETHODCALLTYPE Device::Evict(UINT, ID3D12Pageable* const*) { return S_OK; }

HRESULT STDMETHODCALLTYPE Device::GetDeviceRemovedReason()
{
    // Reports removal only after MarkLost has run; the reason itself is not distinguished.
    return IsLost() ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

// The request is ignored and reported as success.
HRESULT STDMETHODCALLTYPE Device::SetStablePowerState(BOOL) { return S_OK; }

HRESULT STDMETHODCALLTYPE Device::CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC* desc,
                                                         ID3D12RootSignature*, REFIID riid, void** out)
{
    // The output is cleared before validation, so every failure leaves it null. The root signature
    // argument is ignored. The rest follows the same steps as Hand.
    if (out)
        *out = nullptr;
    if (!desc)
        return E_INVALIDARG;
    CommandSignature* signature = nullptr;
    HRESULT hr = CommandSignature::Create(this, *desc, &signature);
    if (FAILED(hr))
        return hr;
    if (!out) {
        signature->Release();
        return S_FALSE;
    }
    hr = signature->QueryInterface(riid, out);
    signature->Release();
    return hr;
}

void STDMETHODCALLTYPE Device::GetResourceTiling(ID3D12Resource*, UINT* numTiles, D3D12_PACKED_MIP_INFO*,
                                                 D3D12_TILE_SHAPE*, UINT* numSubresourceTilings, UINT,
                                                 D3D12_SUBRESOURCE_TILING*)
{
    // Reports zero tiles and zero subresource tilings and leaves the other outputs untouched.
    if (numTiles)
        *numTiles = 0;
    if (numSubresourceTilings)
        *numSubresourceTilings = 0;
}

LUID STDMETHODCALLTYPE Device::GetAdapterLuid()
{
    // The LUID is derived from the physical device this Device was created on.
    return AdapterLuidOf(m_physical);
}

// ---------------------------------------------------------------- queries

void STDMETHODCALLTYPE Device::GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first, UINT count,
                                                     UINT64 baseOffset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts,
                                                     UINT* numRows, UINT64* rowSizes, UINT64* totalBytes)
{
    // A null description returns with every output untouched.
    if (!desc)
        return;
    d3d12::GetCopyableFootprints(*desc, first, count, baseOffset, layouts, numRows, rowSizes, totalBytes);
}

D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE Device::GetResourceAllocationInfo(UINT, UINT count,
                                                                                   const D3D12_RESOURCE_DESC* descs)
{
    // Sums the resources with each size rounded up to the 64 KiB default placement alignment.
    // Example: buffers of 100 and 70000 bytes give 0 + 65536 = 65536, then 65536 + 131072 =
    // 196608.
    D3D12_RESOURCE_ALLOCATION_INFO info{0, D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT};
    for (UINT i = 0; i < count; ++i) {
        UINT64 bytes = descs[i].Width;
        // Buffers use Width directly. Textures take the total bytes of all their subresources from
        // the footprint calculation.
        if (descs[i].Dimension != D3D12_RESOURCE_DIMENSION_BUFFER)
            d3d12::GetCopyableFootprints(descs[i], 0, SubresourceCount(descs[i]), 0, nullptr, nullptr, nullptr,
                                         &bytes);
        // An all-ones size marks a description that cannot be laid out, and it becomes the result
        // for the whole call.
        if (bytes == ~UINT64(0))
            return D3D12_RESOURCE_ALLOCATION_INFO{~UINT64(0), D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT};
        info.SizeInBytes = AlignUp(info.SizeInBytes, info.Alignment) + AlignUp(bytes, info.Alignment);
    }
    return info;
}

D3D12_HEAP_PROPERTIES STDMETHODCALLTYPE Device::GetCustomHeapProperties(UINT, D3D12_HEAP_TYPE type)
{
    // Default heaps map to no CPU access in pool L1. Upload maps to write-combine and readback to
    // write-back, both in pool L0, so only DEFAULT stays in L1. Both node masks are 1.
    D3D12_HEAP_PROPERTIES props{D3D12_HEAP_TYPE_CUSTOM, D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE,
                                D3D12_MEMORY_POOL_L1, 1, 1};
    if (type == D3D12_HEAP_TYPE_UPLOAD)
        props.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_WRITE_COMBINE;
    if (type == D3D12_HEAP_TYPE_READBACK)
        props.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_WRITE_BACK;
    if (type != D3D12_HEAP_TYPE_DEFAULT)
        props.MemoryPoolPreference = D3D12_MEMORY_POOL_L0;
    return props;
}

} // namespace platform::d3d12

// ---------------------------------------------------------------- entry points

extern "C" HRESULT WINAPI D3D12CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID riid,
                                            void** out)
{
    using namespace platform;
    // The output is cleared first, so every failure returns with it null.
    if (out)
        *out = nullptr;
    // Requests above the highest level this layer reports are rejected before any device work.
    if (minimumLevel > d3d12::kMaxFeatureLevel)
        return E_INVALIDARG;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    // An explicit adapter is mapped to its physical device. A null adapter takes the first device
    // the Vulkan instance enumerated.
    if (adapter) {
        physical = d3d12::PhysicalDeviceOf(adapter);
    } else if (!GetVulkanInstance().physicalDevices.empty()) {
        physical = GetVulkanInstance().physicalDevices.front();
    }
    // No mapping and an empty device list both end here.
    if (!physical)
        return E_FAIL;
    d3d12::Device* device = nullptr;
    HRESULT hr = d3d12::Device::Create(physical, &device);
    if (FAILED(hr))
        return hr;
    // A null output asks only whether the device could be created.
    if (!out) {
        device->Release();
        return S_FALSE;
    }
    // QueryInterface adds the caller's reference, and Release drops the one returned by Create.
    hr = device->QueryInterface(riid, out);
    device->Release();
    return hr;
}

extern "C" HRESULT WINAPI D3D12GetDebugInterface(REFIID, void** out)
{
    // No debug layer exists, so the output is cleared and the interface is refused.
    if (out)
        *out = nullptr;
    return E_NOINTERFACE;
}
