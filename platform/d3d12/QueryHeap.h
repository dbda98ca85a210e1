// ID3D12QueryHeap of timestamps: a Vulkan query pool. Each query is reset
// right before it is written, and resolved without waiting unless every
// query of the range has had a write recorded (waiting on one never written
// would never end).
#pragma once
#include "d3d12/DeviceChild.h"

#include <vulkan/vulkan.h>

#include <mutex>
#include <vector>

namespace platform::d3d12 {

class QueryHeap final : public DeviceChild<ID3D12QueryHeap, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable> {
public:
    static HRESULT Create(Device* device, const D3D12_QUERY_HEAP_DESC& desc, QueryHeap** out);
    ~QueryHeap() override;

    void RecordTimestamp(VkCommandBuffer cmd, UINT index);
    void RecordResolve(VkCommandBuffer cmd, UINT start, UINT count, VkBuffer dst, UINT64 offset);

private:
    explicit QueryHeap(Device* device) : DeviceChild(device) {}

    D3D12_QUERY_HEAP_DESC m_desc{};
    VkQueryPool m_pool = VK_NULL_HANDLE;
    std::mutex m_mutex;
    std::vector<bool> m_written;
};

} // namespace platform::d3d12
