// ID3D12DescriptorHeap: an array of plain CPU records. A CPU or GPU handle
// is the address of a record, so copies are memcpy and a descriptor table is
// a pointer; a draw or dispatch turns the tables its pipeline reads into
// Vulkan descriptor sets.
#pragma once
#include "d3d12/DeviceChild.h"

#include <vulkan/vulkan.h>

#include <memory>

namespace platform::d3d12 {

class Resource;

enum class DescriptorKind : uint8_t {
    Empty,
    ConstantBuffer,
    ShaderResource,
    UnorderedAccess,
    RenderTarget,
    DepthStencil,
    Sampler,
};

// One view. Handles are borrowed from the resource (which owns its image
// views), so a record may be overwritten or copied freely.
struct Descriptor {
    DescriptorKind kind = DescriptorKind::Empty;
    bool isBuffer = false;
    bool rawBuffer = false;
    bool readOnlyDepth = false;
    bool readOnlyStencil = false;
    bool depthComparable = false; // image views: the format can be sampled with a comparison
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    VkFormat vkFormat = VK_FORMAT_UNDEFINED;
    Resource* resource = nullptr; // null for a null view
    // Images: the view and the subresources it covers.
    VkImageView view = VK_NULL_HANDLE;
    VkImageViewType viewType = VK_IMAGE_VIEW_TYPE_2D;
    VkImageAspectFlags aspect = 0;
    uint32_t baseMip = 0;
    uint32_t mipCount = 1;
    uint32_t baseLayer = 0;
    uint32_t layerCount = 1;
    // Buffers: the range in bytes and the structure stride (0 if typed/raw).
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint64_t range = 0;
    uint32_t stride = 0;
    // Unordered-access counters.
    Resource* counter = nullptr;
    uint64_t counterOffset = 0;
    // Samplers are built from the description when a table is bound.
    D3D12_SAMPLER_DESC sampler{};
};

inline Descriptor* ToDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle) { return reinterpret_cast<Descriptor*>(handle.ptr); }
inline Descriptor* ToDescriptor(D3D12_GPU_DESCRIPTOR_HANDLE handle) { return reinterpret_cast<Descriptor*>(handle.ptr); }

class DescriptorHeap final
    : public DeviceChild<ID3D12DescriptorHeap, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable> {
public:
    static HRESULT Create(Device* device, const D3D12_DESCRIPTOR_HEAP_DESC& desc, DescriptorHeap** out);

    D3D12_DESCRIPTOR_HEAP_DESC STDMETHODCALLTYPE GetDesc() override { return m_desc; }
    D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetCPUDescriptorHandleForHeapStart() override;
    D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetGPUDescriptorHandleForHeapStart() override;

    Descriptor* Records() const { return m_records.get(); }
    bool Contains(const Descriptor* record) const
    {
        return record >= m_records.get() && record < m_records.get() + m_desc.NumDescriptors;
    }

private:
    explicit DescriptorHeap(Device* device) : DeviceChild(device) {}

    D3D12_DESCRIPTOR_HEAP_DESC m_desc{};
    std::unique_ptr<Descriptor[]> m_records;
};

inline DescriptorHeap* ToDescriptorHeap(ID3D12DescriptorHeap* heap) { return static_cast<DescriptorHeap*>(heap); }

} // namespace platform::d3d12
