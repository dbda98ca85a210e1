// ID3D12Resource: a Vulkan buffer or image with its own memory (committed
// resources only). Images stay in the GENERAL layout for their whole life.
#pragma once
#include "d3d12/DeviceChild.h"
#include "d3d12/Footprints.h"
#include "d3d12/Formats.h"

#include <vulkan/vulkan.h>

#include <mutex>
#include <vector>

namespace platform::d3d12 {

// Identifies an image view; views are made on first use and kept by the
// resource, so descriptors can hold plain handles.
struct ImageViewKey {
    // Format the view reinterprets the image as; it can differ from the storage format only when
    // the image was made MUTABLE_FORMAT.
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageViewType type = VK_IMAGE_VIEW_TYPE_2D;
    VkImageAspectFlags aspect = 0;
    uint32_t baseMip = 0;
    uint32_t mipCount = 1;
    uint32_t baseLayer = 0;
    uint32_t layerCount = 1;
    // Requested usage; GetView intersects it with the image's usage, and a key whose intersection
    // is empty gets no view.
    VkImageUsageFlags usage = 0;
    VkComponentMapping swizzle{}; // identity unless a shader-resource view remaps
    // Compares every field, each swizzle component included, so keys differing in any way get
    // separate cached views.
    bool operator==(const ImageViewKey& o) const
    {
        return format == o.format && type == o.type && aspect == o.aspect && baseMip == o.baseMip &&
               mipCount == o.mipCount && baseLayer == o.baseLayer && layerCount == o.layerCount &&
               usage == o.usage && swizzle.r == o.swizzle.r && swizzle.g == o.swizzle.g &&
               swizzle.b == o.swizzle.b && swizzle.a == o.swizzle.a;
    }
};

// Built only through CreateCommitted, since the constructor is private, and freed through Release.
class Resource final : public DeviceChild<ID3D12Resource, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable> {
public:
    static HRESULT CreateCommitted(Device* device, const D3D12_HEAP_PROPERTIES& heap, D3D12_HEAP_FLAGS heapFlags,
                                   const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES state,
                                   const D3D12_CLEAR_VALUE* clear, Resource** out);
    ~Resource() override;

    // ID3D12Resource
    HRESULT STDMETHODCALLTYPE Map(UINT subresource, const D3D12_RANGE* readRange, void** data) override;
    void STDMETHODCALLTYPE Unmap(UINT subresource, const D3D12_RANGE* writtenRange) override;
    D3D12_RESOURCE_DESC STDMETHODCALLTYPE GetDesc() override { return m_desc; }
    // 0 for images, because only InitBuffer reserves an address range.
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() override { return m_address; }
    HRESULT STDMETHODCALLTYPE WriteToSubresource(UINT, const D3D12_BOX*, const void*, UINT, UINT) override;
    HRESULT STDMETHODCALLTYPE ReadFromSubresource(void*, UINT, UINT, UINT, const D3D12_BOX*) override;
    HRESULT STDMETHODCALLTYPE GetHeapProperties(D3D12_HEAP_PROPERTIES* props, D3D12_HEAP_FLAGS* flags) override;

    // Decides whether m_buffer or m_image holds the Vulkan object; a resource creates only one of
    // them.
    bool IsBuffer() const { return m_desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER; }
    VkBuffer Buffer() const { return m_buffer; }
    VkImage Image() const { return m_image; }
    const D3D12_RESOURCE_DESC& Desc() const { return m_desc; }
    const FormatInfo* Format() const { return m_format; }
    VkFormat StorageFormat() const { return m_vkFormat; }
    // Derived from the storage format, so a depth-stencil resource reports its depth and stencil
    // aspects rather than colour.
    VkImageAspectFlags Aspects() const { return AspectsOf(m_vkFormat); }
    VkImageUsageFlags Usage() const { return m_usage; }
    // The count stored when the resource was created, as returned by ResolvedMipLevels.
    uint32_t MipLevels() const { return m_desc.MipLevels; }
    uint32_t Layers() const { return ArrayLayers(m_desc); }
    VkExtent3D MipExtent(uint32_t mip) const;

    // The aspect, mip and layer that a D3D12 subresource index names.
    VkImageSubresourceLayers SubresourceLayers(UINT subresource) const;
    VkImageView GetView(const ImageViewKey& key);

private:
    explicit Resource(Device* device) : DeviceChild(device) {}
    HRESULT InitBuffer(const D3D12_HEAP_PROPERTIES& heap, D3D12_HEAP_FLAGS flags);
    HRESULT InitImage(D3D12_HEAP_FLAGS flags);
    HRESULT AllocateMemory(const VkMemoryRequirements& needs, bool hostVisible, bool readback);
    void ZeroImage();
    void OnNameChanged() override;

    D3D12_RESOURCE_DESC m_desc{};
    D3D12_HEAP_PROPERTIES m_heap{};
    D3D12_HEAP_FLAGS m_heapFlags = D3D12_HEAP_FLAG_NONE;
    const FormatInfo* m_format = nullptr;
    VkFormat m_vkFormat = VK_FORMAT_UNDEFINED;
    VkImageUsageFlags m_usage = 0;
    VkBuffer m_buffer = VK_NULL_HANDLE;
    VkImage m_image = VK_NULL_HANDLE;
    // One dedicated allocation per resource, bound at offset 0.
    VkDeviceMemory m_memory = VK_NULL_HANDLE;
    // The allocation's size, which can exceed Width; InitBuffer zeroes this many bytes.
    VkDeviceSize m_memorySize = 0;
    // Set only for host-visible buffers; stays mapped for the resource's whole life.
    uint8_t* m_mapped = nullptr;
    D3D12_GPU_VIRTUAL_ADDRESS m_address = 0;

    // Guards m_views against concurrent GetView calls.
    std::mutex m_viewMutex;
    // Key and view pairs searched linearly; no entry is removed before destruction.
    std::vector<std::pair<ImageViewKey, VkImageView>> m_views;
};

// Unchecked downcast; valid only for interfaces that this layer created as a Resource.
inline Resource* ToResource(ID3D12Resource* resource) { return static_cast<Resource*>(resource); }

} // namespace platform::d3d12
