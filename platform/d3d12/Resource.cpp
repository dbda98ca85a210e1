/*
 * Creates committed D3D12 resources as a Vulkan buffer or image bound to one dedicated memory
 * allocation, and retires them through the device's scheduler. CreateCommitted copies the
 * description, normalizes the heap type, then calls InitBuffer or InitImage; each creates the
 * object, calls AllocateMemory, binds it and zeroes the contents (buffers may skip zeroing, images
 * never do). Host-visible memory is mapped once at allocation and stays mapped, so Map only hands
 * out that pointer. Image views are created on first request per key and cached under a mutex. The
 * destructor gives views, buffer, image and memory to Dispose, so queued GPU work that uses them
 * finishes first.
 */
#include "d3d12/Resource.h"
#include "d3d12/Device.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d12 {
namespace {

// Buffers get every usage a D3D12 buffer can be bound or copied as, so any later view, copy or
// binding of the buffer is legal without recreating it.
constexpr VkBufferUsageFlags kBufferUsage =
    VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
    VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
    VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;

// Maps a CUSTOM heap onto the standard type with the same CPU behaviour, so later code only needs
// to test UPLOAD, READBACK and DEFAULT: write-combined acts as UPLOAD, write-back as READBACK, and
// every other page property, not-available included, as GPU-only DEFAULT.
D3D12_HEAP_TYPE EffectiveHeapType(const D3D12_HEAP_PROPERTIES& heap)
{
    if (heap.Type != D3D12_HEAP_TYPE_CUSTOM)
        return heap.Type;
    switch (heap.CPUPageProperty) {
    case D3D12_CPU_PAGE_PROPERTY_WRITE_COMBINE: return D3D12_HEAP_TYPE_UPLOAD;
    case D3D12_CPU_PAGE_PROPERTY_WRITE_BACK: return D3D12_HEAP_TYPE_READBACK;
    default: return D3D12_HEAP_TYPE_DEFAULT;
    }
}

// Buffers never reach here; TEXTURE2D and any other dimension fall to 2D.
VkImageType ImageTypeOf(D3D12_RESOURCE_DIMENSION dimension)
{
    switch (dimension) {
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D: return VK_IMAGE_TYPE_1D;
    case D3D12_RESOURCE_DIMENSION_TEXTURE3D: return VK_IMAGE_TYPE_3D;
    default: return VK_IMAGE_TYPE_2D;
    }
}

// Makes all earlier writes on the queue available and visible to every later read or write in any
// stage, so work submitted after an internal zero fill sees the zeros.
VkMemoryBarrier2 FullBarrier()
{
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    return barrier;
}

} // namespace

// The initial state and clear value are unused. On failure the half-built resource is released,
// and because the Dispose template skips null handles, the destructor cleans up only what was
// actually created.
HRESULT Resource::CreateCommitted(Device* device, const D3D12_HEAP_PROPERTIES& heap, D3D12_HEAP_FLAGS heapFlags,
                                  const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*,
                                  Resource** out)
{
    // Width 0 is refused for every dimension; a buffer of size 0 could not be created in Vulkan.
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_UNKNOWN || desc.Width == 0)
        return E_INVALIDARG;
    Resource* resource = new Resource(device);
    resource->m_desc = desc;
    // D3D12 allows MipLevels 0 to mean a full chain; the stored description holds the count
    // ResolvedMipLevels returns, which InitImage, ZeroImage, MipLevels and GetDesc all use.
    resource->m_desc.MipLevels = ResolvedMipLevels(desc);
    resource->m_heap = heap;
    // m_heap keeps the caller's other properties but the effective type, so GetHeapProperties
    // reports UPLOAD or READBACK for a CUSTOM heap and InitBuffer and InitImage test only the
    // standard types.
    resource->m_heap.Type = EffectiveHeapType(heap);
    resource->m_heapFlags = heapFlags;
    HRESULT hr = resource->IsBuffer() ? resource->InitBuffer(heap, heapFlags) : resource->InitImage(heapFlags);
    if (FAILED(hr)) {
        resource->Release();
        return hr;
    }
    *out = resource;
    return S_OK;
}

// Each handle goes to the scheduler instead of being destroyed here, so operations queued before
// this point that still use it complete first. Views are handed over before the image, and buffer
// and image before their memory. The GPU address range is freed immediately.
Resource::~Resource()
{
    QueueScheduler& disposer = m_device->Scheduler();
    for (auto& [key, view] : m_views)
        disposer.Dispose(VK_OBJECT_TYPE_IMAGE_VIEW, view);
    disposer.Dispose(VK_OBJECT_TYPE_BUFFER, m_buffer);
    disposer.Dispose(VK_OBJECT_TYPE_IMAGE, m_image);
    disposer.Dispose(VK_OBJECT_TYPE_DEVICE_MEMORY, m_memory);
    if (m_address)
        m_device->Addresses().Free(m_address);
}

// Chooses a memory type that must have `required` and preferably `preferred`: GPU-only resources
// prefer DEVICE_LOCAL; host resources need HOST_VISIBLE and HOST_COHERENT, and readback ones also
// prefer HOST_CACHED for faster CPU reads. Host-visible memory is mapped whole here and stays
// mapped until the memory is freed.
HRESULT Resource::AllocateMemory(const VkMemoryRequirements& needs, bool hostVisible, bool readback)
{
    VkMemoryPropertyFlags required = 0, preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    if (hostVisible) {
        // Coherent memory needs no flush or invalidate around Map and Unmap.
        required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        preferred = readback ? VK_MEMORY_PROPERTY_HOST_CACHED_BIT : 0;
    }
    int32_t type = m_device->FindMemoryType(needs.memoryTypeBits, required, preferred);
    // A negative index means no memory type has the required properties; it is reported like an
    // allocation failure.
    if (type < 0)
        return E_OUTOFMEMORY;
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = needs.size;
    info.memoryTypeIndex = uint32_t(type);
    if (vkAllocateMemory(m_device->Vk(), &info, nullptr, &m_memory) != VK_SUCCESS) {
        // Reset so the destructor's Dispose skips it.
        m_memory = VK_NULL_HANDLE;
        return E_OUTOFMEMORY;
    }
    // Recorded before mapping so InitBuffer's memset covers the whole allocation, which can be
    // larger than the buffer's Width.
    m_memorySize = needs.size;
    // If mapping fails, m_memory is already set, so the release in CreateCommitted still disposes
    // of it.
    if (hostVisible &&
        vkMapMemory(m_device->Vk(), m_memory, 0, VK_WHOLE_SIZE, 0, reinterpret_cast<void**>(&m_mapped)) !=
            VK_SUCCESS)
        return E_OUTOFMEMORY;
    return S_OK;
}

// The heap argument is unused; m_heap, already normalized, decides host visibility.
HRESULT Resource::InitBuffer(const D3D12_HEAP_PROPERTIES&, D3D12_HEAP_FLAGS flags)
{
    VkDevice vk = m_device->Vk();
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Whole DWORDs, so that fills of 1- and 2-byte elements can reach the last one.
    info.size = AlignUp(m_desc.Width, 4);
    info.usage = kBufferUsage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(vk, &info, nullptr, &m_buffer) != VK_SUCCESS) {
        m_buffer = VK_NULL_HANDLE;
        return E_OUTOFMEMORY;
    }
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(vk, m_buffer, &needs);
    // UPLOAD and READBACK buffers, including CUSTOM heaps mapped to them, are host visible and
    // mapped; only DEFAULT buffers are GPU-only.
    bool host = m_heap.Type != D3D12_HEAP_TYPE_DEFAULT;
    HRESULT hr = AllocateMemory(needs, host, m_heap.Type == D3D12_HEAP_TYPE_READBACK);
    if (FAILED(hr))
        return hr;
    vkBindBufferMemory(vk, m_buffer, m_memory, 0);
    // Reserves Width bytes of GPU virtual address space registered to this resource; the
    // destructor frees it.
    m_address = m_device->Addresses().Allocate(this, m_desc.Width);

    // CREATE_NOT_ZEROED only takes effect for buffers; InitImage zeroes images regardless.
    if (flags & D3D12_HEAP_FLAG_CREATE_NOT_ZEROED)
        return S_OK;
    // Host-visible memory is zeroed from the CPU: it is coherent, so no flush is needed, and no
    // GPU work has touched the new buffer yet.
    if (m_mapped) {
        std::memset(m_mapped, 0, size_t(m_memorySize));
        return S_OK;
    }
    VkBuffer buffer = m_buffer;
    // SubmitInternal records and submits before returning, so the lambda's reference capture of
    // the local handle stays valid.
    m_device->Scheduler().SubmitInternal([&](VkCommandBuffer cmd) {
        // With VK_WHOLE_SIZE the fill covers the largest multiple of 4 bytes, which is the whole
        // buffer because its size was rounded up to DWORDs.
        vkCmdFillBuffer(cmd, buffer, 0, VK_WHOLE_SIZE, 0);
        // Every stream submits to this one queue, so this barrier orders the fill before any
        // application work submitted later.
        VkMemoryBarrier2 barrier = FullBarrier();
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.memoryBarrierCount = 1;
        dep.pMemoryBarriers = &barrier;
        vkCmdPipelineBarrier2(cmd, &dep);
    });
    return S_OK;
}

// Derives format, usage and create flags from the D3D12 description, checks them against the
// device's limits for that exact combination, then creates the image, binds GPU-only memory and
// zeroes it.
HRESULT Resource::InitImage(D3D12_HEAP_FLAGS flags)
{
    // Textures live only in GPU memory; D3D12 refuses them on the CPU heaps
    // too unless they are row-major.
    if (m_heap.Type != D3D12_HEAP_TYPE_DEFAULT)
        return E_INVALIDARG;
    // Formats with no table entry come back null and are refused.
    m_format = GetFormatInfo(m_desc.Format);
    if (!m_format)
        return E_INVALIDARG;
    bool depth = m_desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    // Depth-stencil resources use the format's depth variant; a format with no Vulkan form for the
    // chosen use is refused.
    m_vkFormat = depth ? m_format->depthVk : m_format->vk;
    if (m_vkFormat == VK_FORMAT_UNDEFINED)
        return E_INVALIDARG;
    // A blockSize above 1 marks a block-compressed format, which needs the device's BC feature.
    if (m_format->blockSize > 1 && !m_device->Features().textureCompressionBC)
        return E_INVALIDARG;

    VkFormatFeatureFlags2 features = m_device->FormatFeatures(m_vkFormat);
    m_usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // SAMPLED is added only when shader reads are allowed and the format can be sampled; the other
    // usages follow the D3D12 flags alone and are checked against the device below.
    if (!(m_desc.Flags & D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE) && (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT))
        m_usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (m_desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET)
        m_usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (depth)
        m_usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (m_desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)
        m_usage |= VK_IMAGE_USAGE_STORAGE_BIT;

    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = ImageTypeOf(m_desc.Dimension);
    info.format = m_vkFormat;
    bool is3d = m_desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    // Height 0 becomes 1. DepthOrArraySize is the depth only for 3D textures; otherwise the depth
    // is 1 and the layer count comes from Layers().
    info.extent = {uint32_t(m_desc.Width), std::max(1u, m_desc.Height), is3d ? m_desc.DepthOrArraySize : 1u};
    info.mipLevels = m_desc.MipLevels;
    info.arrayLayers = Layers();
    // D3D12 sample counts 1, 2, 4, 8 and 16 equal the matching Vulkan flag values, so the count
    // converts directly; 0 is treated as 1.
    info.samples = VkSampleCountFlagBits(std::max(1u, m_desc.SampleDesc.Count));
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = m_usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Typeless storage and UNORM storage with sRGB views are reinterpreted by
    // their views; extended usage lets a view drop what its format lacks.
    if ((m_format->typeless || m_format->hasSrgbPair) && !depth)
        info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT | VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;
    // D3D12 has no create-time cube flag, so any square single-sampled 2D image with at least six
    // layers can later be viewed as a cube: 256x256 with 12 layers qualifies, 256x128 does not.
    if (info.imageType == VK_IMAGE_TYPE_2D && info.arrayLayers >= 6 && info.extent.width == info.extent.height &&
        info.samples == VK_SAMPLE_COUNT_1_BIT)
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    // Lets render-target views address single slices of a 3D texture as 2D layers.
    if (is3d && (m_usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT))
        info.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;

    // The exact create info is checked against the device's limits, so an unsupported combination
    // fails with E_INVALIDARG before vkCreateImage; for example, 8 samples on a format whose
    // sampleCounts lack the 8 bit are refused.
    VkImageFormatProperties limits;
    if (vkGetPhysicalDeviceImageFormatProperties(m_device->Physical(), info.format, info.imageType, info.tiling,
                                                 info.usage, info.flags, &limits) != VK_SUCCESS ||
        info.extent.width > limits.maxExtent.width || info.extent.height > limits.maxExtent.height ||
        info.extent.depth > limits.maxExtent.depth || info.arrayLayers > limits.maxArrayLayers ||
        info.mipLevels > limits.maxMipLevels || !(limits.sampleCounts & info.samples))
        return E_INVALIDARG;

    VkDevice vk = m_device->Vk();
    if (vkCreateImage(vk, &info, nullptr, &m_image) != VK_SUCCESS) {
        m_image = VK_NULL_HANDLE;
        return E_OUTOFMEMORY;
    }
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(vk, m_image, &needs);
    // Images always get GPU-only memory, so they have no m_mapped and Map refuses them.
    HRESULT hr = AllocateMemory(needs, false, false);
    if (FAILED(hr))
        return hr;
    vkBindImageMemory(vk, m_image, m_memory, 0);
    (void)flags; // images always start at zero: they need a layout anyway
    // Zeroing also moves the image from UNDEFINED to GENERAL, the layout it is assumed to be in
    // from then on.
    ZeroImage();
    return S_OK;
}

// Records one internal submission that moves every mip and layer from UNDEFINED to GENERAL and
// fills them with zeros: depth-stencil images by a depth-stencil clear, other uncompressed images
// by a colour clear, and compressed images by copies from a zeroed staging buffer. The staging
// objects go to Dispose only after SubmitInternal returns, so they outlive the copies.
void Resource::ZeroImage()
{
    VkImage image = m_image;
    VkImageSubresourceRange all{Aspects(), 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    bool compressed = m_format->blockSize > 1;

    // Block-compressed images cannot be cleared: copy zeros from a staging
    // buffer that lives as long as this submission.
    VkBuffer zeros = VK_NULL_HANDLE;
    VkDeviceMemory zeroMemory = VK_NULL_HANDLE;
    if (compressed) {
        VkDevice vk = m_device->Vk();
        VkExtent3D top = MipExtent(0);
        // Bytes for one layer of mip 0 in 4x4 blocks, rounded up: a 10x6 mip 0 with 16-byte blocks
        // needs 3 * 2 * 16 = 96 bytes. Every smaller mip fits in the same bytes.
        VkDeviceSize bytes = VkDeviceSize((top.width + 3) / 4) * ((top.height + 3) / 4) * top.depth *
                             m_format->bytesPerBlock;
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = bytes;
        info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        vkCreateBuffer(vk, &info, nullptr, &zeros);
        VkMemoryRequirements needs;
        vkGetBufferMemoryRequirements(vk, zeros, &needs);
        VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        alloc.allocationSize = needs.size;
        // Host-visible coherent memory, so memset can zero it without a flush.
        alloc.memoryTypeIndex = uint32_t(m_device->FindMemoryType(
            needs.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0));
        vkAllocateMemory(vk, &alloc, nullptr, &zeroMemory);
        void* data = nullptr;
        vkMapMemory(vk, zeroMemory, 0, VK_WHOLE_SIZE, 0, &data);
        // Zeroes the whole allocation, which is at least the buffer's size.
        std::memset(data, 0, size_t(needs.size));
        vkUnmapMemory(vk, zeroMemory);
        vkBindBufferMemory(vk, zeros, zeroMemory, 0);
    }

    m_device->Scheduler().SubmitInternal([&](VkCommandBuffer cmd) {
        VkImageMemoryBarrier2 toGeneral{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        // A NONE source stage and the UNDEFINED old layout: there is no earlier work to wait for,
        // and the old contents may be discarded.
        toGeneral.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
        toGeneral.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        toGeneral.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        toGeneral.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        toGeneral.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        toGeneral.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toGeneral.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toGeneral.image = image;
        toGeneral.subresourceRange = all;
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.imageMemoryBarrierCount = 1;
        dep.pImageMemoryBarriers = &toGeneral;
        vkCmdPipelineBarrier2(cmd, &dep);

        // Any aspect other than colour alone means a depth and/or stencil format; the range covers
        // every aspect, so one call clears depth and stencil to 0.
        if (all.aspectMask != VK_IMAGE_ASPECT_COLOR_BIT) {
            VkClearDepthStencilValue zero{0.0f, 0};
            vkCmdClearDepthStencilImage(cmd, image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &all);
        } else if (!compressed) {
            VkClearColorValue zero{};
            vkCmdClearColorImage(cmd, image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &all);
        } else {
            std::vector<VkBufferImageCopy> copies;
            // One region per mip, each covering that mip's full extent from buffer offset 0 with
            // tightly packed rows, so every mip reads the same zeros.
            for (uint32_t mip = 0; mip < MipLevels(); ++mip) {
                VkBufferImageCopy copy{};
                copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, Layers()};
                copy.imageExtent = MipExtent(mip);
                copies.push_back(copy);
            }
            // One layer at a time: the staging buffer holds one top mip.
            for (uint32_t layer = 0; layer < Layers(); ++layer) {
                for (VkBufferImageCopy& c : copies) {
                    c.imageSubresource.baseArrayLayer = layer;
                    c.imageSubresource.layerCount = 1;
                }
                vkCmdCopyBufferToImage(cmd, zeros, image, VK_IMAGE_LAYOUT_GENERAL, uint32_t(copies.size()),
                                       copies.data());
            }
        }
        // Makes the zeros visible to all later work on the shared queue, in whatever stage it
        // runs.
        VkMemoryBarrier2 barrier = FullBarrier();
        VkDependencyInfo after{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        after.memoryBarrierCount = 1;
        after.pMemoryBarriers = &barrier;
        vkCmdPipelineBarrier2(cmd, &after);
    });
    // Disposed after the submission, so deferred destruction waits for the copies above.
    if (compressed) {
        m_device->Scheduler().Dispose(VK_OBJECT_TYPE_BUFFER, zeros);
        m_device->Scheduler().Dispose(VK_OBJECT_TYPE_DEVICE_MEMORY, zeroMemory);
    }
}

// Each dimension halves per mip and stops at 1, and depth shrinks only for 3D. Width 100 and
// Height 30 give 12x3 at mip 3 (100>>3, 30>>3) and 1x1 at mip 7, where both shifts reach 0 and are
// raised to 1.
VkExtent3D Resource::MipExtent(uint32_t mip) const
{
    bool is3d = m_desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    return VkExtent3D{std::max(1u, uint32_t(m_desc.Width >> mip)), std::max(1u, m_desc.Height >> mip),
                      is3d ? std::max(1u, uint32_t(m_desc.DepthOrArraySize) >> mip) : 1u};
}

// The decomposed index gives mip, layer and plane. For depth-stencil images, plane 0 selects depth
// and any other plane selects stencil; colour images keep the colour aspect. The result always
// covers exactly one layer.
VkImageSubresourceLayers Resource::SubresourceLayers(UINT subresource) const
{
    Subresource sub = DecomposeSubresource(m_desc, subresource);
    VkImageAspectFlags aspect = Aspects();
    if (aspect != VK_IMAGE_ASPECT_COLOR_BIT)
        aspect = sub.plane == 0 ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_STENCIL_BIT;
    return VkImageSubresourceLayers{aspect, sub.mip, sub.layer, 1};
}

// Returns the cached view for an equal key, or creates one and caches it. The list is searched
// linearly and entries are removed only with the resource, so returned handles stay valid while it
// lives. Under the lock, concurrent callers get one view per key. Null results are not cached, so
// a failing key is retried on every call.
VkImageView Resource::GetView(const ImageViewKey& key)
{
    std::lock_guard lock(m_viewMutex);
    for (auto& [k, view] : m_views)
        if (k == key)
            return view;
    VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO};
    // Masking by the image's own usage drops what the image lacks: a key asking for SAMPLED and
    // STORAGE on an image without STORAGE gets a sampled-only view.
    usage.usage = key.usage & m_usage;
    // A view for a use the resource was not created for (a UAV without
    // ALLOW_UNORDERED_ACCESS) is invalid in D3D12 too: it stays null.
    if (!usage.usage)
        return VK_NULL_HANDLE;
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO, &usage};
    info.image = m_image;
    info.viewType = key.type;
    info.format = key.format;
    info.components = key.swizzle;
    info.subresourceRange = {key.aspect, key.baseMip, key.mipCount, key.baseLayer, key.layerCount};
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(m_device->Vk(), &info, nullptr, &view) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    m_views.emplace_back(key, view);
    return view;
}

// Only host-heap buffers have m_mapped, and they have the single subresource 0. The read range is
// ignored because the memory is coherent and permanently mapped; a null data pointer only checks
// that mapping is possible.
HRESULT STDMETHODCALLTYPE Resource::Map(UINT subresource, const D3D12_RANGE*, void** data)
{
    if (!m_mapped || subresource != 0)
        return E_INVALIDARG;
    if (data)
        *data = m_mapped;
    return S_OK;
}

void STDMETHODCALLTYPE Resource::Unmap(UINT, const D3D12_RANGE*)
{
    // The memory stays mapped and coherent for the resource's life.
}

HRESULT STDMETHODCALLTYPE Resource::WriteToSubresource(UINT, const D3D12_BOX*, const void*, UINT, UINT)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Resource::ReadFromSubresource(void*, UINT, UINT, UINT, const D3D12_BOX*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Resource::GetHeapProperties(D3D12_HEAP_PROPERTIES* props, D3D12_HEAP_FLAGS* flags)
{
    if (props)
        *props = m_heap;
    if (flags)
        *flags = m_heapFlags;
    return S_OK;
}

// Names whichever Vulkan object exists for debugging tools; cached views keep no name.
void Resource::OnNameChanged()
{
    if (m_buffer)
        m_device->SetDebugName(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(m_buffer), m_name);
    if (m_image)
        m_device->SetDebugName(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(m_image), m_name);
}

} // namespace platform::d3d12
