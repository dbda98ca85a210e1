// ID3D12Device over one Vulkan device and its single queue.
#pragma once
#include "d3d12/ComObject.h"
#include "d3d12/DepthBiasUnits.h"
#include "d3d12/FenceWatcher.h"
#include "d3d12/GpuAddressMap.h"
#include "d3d12/QueueScheduler.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <mutex>

namespace platform::d3d12 {

// Filled in by Device::Initialize from the extensions it found and the features the device
// reported. Other objects read it through Device::Features().
struct DeviceFeatures {
    // Copied from the core textureCompressionBC feature.
    bool textureCompressionBC = false;
    // True when VK_EXT_robustness2 was found and enabled.
    bool robustness2 = false;
    // Read from the robustness2 feature struct, so it is false whenever that extension is absent.
    bool nullDescriptor = false;
    // True when VK_KHR_push_descriptor was found and enabled.
    bool pushDescriptor = false;
    bool swapchain = false; // VK_KHR_swapchain: windows can be presented to
};

// The constructor is private, so instances come only from Create. Objects built on DeviceChild
// keep it alive by holding references.
class Device final : public D3D12Object<ID3D12Device, ID3D12Object> {
public:
    // Writes *out only on success, and the caller then owns that reference.
    static HRESULT Create(VkPhysicalDevice physical, Device** out);
    // Tears down only when a VkDevice was created.
    ~Device() override;

    // The VkDevice stays valid for the lifetime of this object once Create has succeeded.
    VkDevice Vk() const { return m_device; }
    VkPhysicalDevice Physical() const { return m_physical; }
    // This index is the one family chosen by FindUniversalFamily.
    uint32_t QueueFamily() const { return m_queueFamily; }
    // This single queue is shared by every D3D12 queue type.
    VkQueue Queue() const { return m_queue; }
    const VkPhysicalDeviceProperties& Properties() const { return m_properties; }
    const DeviceFeatures& Features() const { return m_features; }
    // Initialized at the end of Initialize and shut down in the destructor.
    QueueScheduler& Scheduler() { return m_scheduler; }
    // Started at the end of Initialize, stopped in the destructor, and woken by MarkLost.
    FenceWatcher& Watcher() { return m_watcher; }
    // The returned object lives as long as the device.
    GpuAddressMap& Addresses() { return m_addresses; }

    // -1 when no memory type of typeBits has the required properties.
    int32_t FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) const;
    // Optimal-tiling features, with the bits only the second flag set has
    // (depth comparison).
    VkFormatFeatureFlags2 FormatFeatures(VkFormat format) const;
    // Does nothing without debug utils or with a null handle. The wide name is narrowed before it
    // is passed to Vulkan.
    void SetDebugName(VkObjectType type, uint64_t handle, const std::wstring& name) const;
    // Vulkan constant depth bias per D3D12 DepthBias unit on a depth format;
    // measured on the device the first time a format asks.
    float DepthBiasScale(VkFormat format) { return m_depthBiasUnits.Scale(*this, format); }

    // The flag starts false, is set once by MarkLost, and is never cleared.
    bool IsLost() const { return m_lost.load(); }
    // Every fence completes and every waiter is released.
    void MarkLost();

    // ID3D12Device
    UINT STDMETHODCALLTYPE GetNodeCount() override { return 1; }
    // Returns E_INVALIDARG for a null description.
    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid,
                                                 void** out) override;
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid,
                                                     void** out) override;
    HRESULT STDMETHODCALLTYPE CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc,
                                                          REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc,
                                                         REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type,
                                                ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial,
                                                REFIID riid, void** out) override;
    // Defined in FeatureSupport.cpp. It accepts only exact-size structures and rejects unknown
    // features with E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) override;
    HRESULT STDMETHODCALLTYPE CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid,
                                                   void** out) override;
    // Returns the same increment for every heap type.
    UINT STDMETHODCALLTYPE GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) override;
    // The node mask is ignored.
    HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT nodeMask, const void* blob, SIZE_T size, REFIID riid,
                                                  void** out) override;
    void STDMETHODCALLTYPE CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource* resource,
                                                    const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                                     const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                     D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateDepthStencilView(ID3D12Resource* resource, const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CopyDescriptors(UINT numDestRanges, const D3D12_CPU_DESCRIPTOR_HANDLE* destStarts,
                                           const UINT* destSizes, UINT numSrcRanges,
                                           const D3D12_CPU_DESCRIPTOR_HANDLE* srcStarts, const UINT* srcSizes,
                                           D3D12_DESCRIPTOR_HEAP_TYPE type) override;
    void STDMETHODCALLTYPE CopyDescriptorsSimple(UINT count, D3D12_CPU_DESCRIPTOR_HANDLE dest,
                                                 D3D12_CPU_DESCRIPTOR_HANDLE src,
                                                 D3D12_DESCRIPTOR_HEAP_TYPE type) override;
    // The visible mask is ignored. The result is an all-ones size when any description cannot be
    // laid out.
    D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE GetResourceAllocationInfo(
        UINT visibleMask, UINT count, const D3D12_RESOURCE_DESC* descs) override;
    // The node mask is ignored. Only the heap type selects the page property and memory pool.
    D3D12_HEAP_PROPERTIES STDMETHODCALLTYPE GetCustomHeapProperties(UINT nodeMask, D3D12_HEAP_TYPE type) override;
    // Returns E_INVALIDARG when the heap properties or the description is null.
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heapFlags,
                                                      const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES state,
                                                      const D3D12_CLEAR_VALUE* clear, REFIID riid,
                                                      void** out) override;
    // This and the next four methods return E_NOTIMPL. The ones with an interface output clear it
    // first.
    HRESULT STDMETHODCALLTYPE CreateHeap(const D3D12_HEAP_DESC* desc, REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE CreatePlacedResource(ID3D12Heap* heap, UINT64 offset, const D3D12_RESOURCE_DESC* desc,
                                                   D3D12_RESOURCE_STATES state, const D3D12_CLEAR_VALUE* clear,
                                                   REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE CreateReservedResource(const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES state,
                                                     const D3D12_CLEAR_VALUE* clear, REFIID riid,
                                                     void** out) override;
    HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES* attributes,
                                                 DWORD access, LPCWSTR name, HANDLE* handle) override;
    HRESULT STDMETHODCALLTYPE OpenSharedHandle(HANDLE handle, REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE OpenSharedHandleByName(LPCWSTR name, DWORD access, HANDLE* handle) override;
    // Both residency calls succeed without doing anything.
    HRESULT STDMETHODCALLTYPE MakeResident(UINT count, ID3D12Pageable* const* objects) override;
    HRESULT STDMETHODCALLTYPE Evict(UINT count, ID3D12Pageable* const* objects) override;
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64 initialValue, D3D12_FENCE_FLAGS flags, REFIID riid,
                                          void** out) override;
    // Returns DXGI_ERROR_DEVICE_REMOVED once IsLost is true, otherwise S_OK.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override;
    // Returns with outputs untouched when the description is null.
    void STDMETHODCALLTYPE GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first, UINT count,
                                                 UINT64 baseOffset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts,
                                                 UINT* numRows, UINT64* rowSizes, UINT64* totalBytes) override;
    HRESULT STDMETHODCALLTYPE CreateQueryHeap(const D3D12_QUERY_HEAP_DESC* desc, REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE SetStablePowerState(BOOL enable) override;
    // The root signature argument is ignored.
    HRESULT STDMETHODCALLTYPE CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC* desc,
                                                     ID3D12RootSignature* rootSignature, REFIID riid,
                                                     void** out) override;
    // Reports zero tiles, since tiled resources are reported as unsupported.
    void STDMETHODCALLTYPE GetResourceTiling(ID3D12Resource* resource, UINT* numTiles, D3D12_PACKED_MIP_INFO* packed,
                                             D3D12_TILE_SHAPE* shape, UINT* numSubresourceTilings,
                                             UINT firstSubresourceTiling,
                                             D3D12_SUBRESOURCE_TILING* tilings) override;
    // Derived from the physical device.
    LUID STDMETHODCALLTYPE GetAdapterLuid() override;

private:
    // Private, so that failed initialization can be handled in Create.
    Device() = default;
    // Called once by Create. When it fails, m_device is left null.
    HRESULT Initialize(VkPhysicalDevice physical);
    // Forwards the object's name to the VkDevice through SetDebugName.
    void OnNameChanged() override;

    VkPhysicalDevice m_physical = VK_NULL_HANDLE;
    VkDevice m_device = VK_NULL_HANDLE;
    VkQueue m_queue = VK_NULL_HANDLE;
    // Set by FindUniversalFamily during Initialize.
    uint32_t m_queueFamily = 0;
    VkPhysicalDeviceProperties m_properties{};
    // Read by FindMemoryType.
    VkPhysicalDeviceMemoryProperties m_memory{};
    DeviceFeatures m_features;
    // Null unless the instance has debug utils.
    PFN_vkSetDebugUtilsObjectNameEXT m_setObjectName = nullptr;

    // The destructor stops the watcher, then shuts down the scheduler, explicitly before
    // vkDestroyDevice rather than relying on member destruction order.
    QueueScheduler m_scheduler;
    FenceWatcher m_watcher;
    GpuAddressMap m_addresses;
    // Caches a measured depth-bias scale per format for DepthBiasScale.
    DepthBiasUnits m_depthBiasUnits;
    // Atomic, so MarkLost can be called from any thread while other threads poll IsLost.
    std::atomic<bool> m_lost{false};
};

// Casts an interface pointer of this layer to its implementation.
inline Device* ToDevice(ID3D12Device* device) { return static_cast<Device*>(device); }

// Test hook: behaves as if the Vulkan device had been lost.
void SimulateDeviceLoss(ID3D12Device* device);

} // namespace platform::d3d12
