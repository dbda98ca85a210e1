// ID3D12CommandAllocator: a Vulkan command pool whose buffers are lent to
// command lists in turn and all recycled by Reset.
#pragma once
#include "d3d12/DeviceChild.h"
#include "d3d12/TransientPool.h"

#include <vulkan/vulkan.h>

#include <vector>

namespace platform::d3d12 {

class CommandAllocator final
    : public DeviceChild<ID3D12CommandAllocator, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable> {
public:
    static HRESULT Create(Device* device, D3D12_COMMAND_LIST_TYPE type, CommandAllocator** out);
    ~CommandAllocator() override;

    HRESULT STDMETHODCALLTYPE Reset() override;

    D3D12_COMMAND_LIST_TYPE Type() const { return m_type; }
    // The next unused command buffer, in the initial state.
    VkCommandBuffer Acquire();
    // A GPU buffer for copies that need a stop on the way (depth to colour);
    // it lives until the allocator is reset.
    VkBuffer Scratch(VkDeviceSize size);
    // Descriptor sets, transient memory and views of the lists it records.
    TransientPool& Transients() { return m_transients; }

private:
    explicit CommandAllocator(Device* device) : DeviceChild(device), m_transients(device) {}
    void OnNameChanged() override;

    D3D12_COMMAND_LIST_TYPE m_type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    VkCommandPool m_pool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> m_buffers;
    std::vector<std::pair<VkBuffer, VkDeviceMemory>> m_scratch;
    void DisposeScratch();
    size_t m_used = 0;
    TransientPool m_transients;
};

} // namespace platform::d3d12
