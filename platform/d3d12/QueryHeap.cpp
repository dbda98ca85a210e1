/*
 * Backs a D3D12 timestamp query heap with a Vulkan timestamp query pool of desc.Count queries, and
 * keeps one flag per query that is set once a write to it has been recorded. RecordTimestamp
 * resets and writes one query inside a command buffer. RecordResolve copies 64-bit results into a
 * buffer, and asks Vulkan to wait only when every query in the range has a recorded write.
 */
#include "d3d12/QueryHeap.h"
#include "d3d12/Device.h"

namespace platform::d3d12 {

HRESULT QueryHeap::Create(Device* device, const D3D12_QUERY_HEAP_DESC& desc, QueryHeap** out)
{
    // Both D3D12 timestamp heap types map to the same Vulkan query type; any other heap type is
    // refused.
    if (desc.Type != D3D12_QUERY_HEAP_TYPE_TIMESTAMP && desc.Type != D3D12_QUERY_HEAP_TYPE_COPY_QUEUE_TIMESTAMP)
        return E_NOTIMPL;
    if (desc.Count == 0)
        return E_INVALIDARG;
    QueryHeap* heap = new QueryHeap(device);
    heap->m_desc = desc;
    VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = desc.Count;
    if (vkCreateQueryPool(device->Vk(), &info, nullptr, &heap->m_pool) != VK_SUCCESS) {
        // The handle is nulled before Release, so the destructor hands the scheduler only a null
        // handle.
        heap->m_pool = VK_NULL_HANDLE;
        heap->Release();
        return E_OUTOFMEMORY;
    }
    // Unwritten queries then read as unavailable instead of undefined.
    vkResetQueryPool(device->Vk(), heap->m_pool, 0, desc.Count);
    heap->m_written.assign(desc.Count, false);
    *out = heap;
    return S_OK;
}

QueryHeap::~QueryHeap()
{
    m_device->Scheduler().Dispose(VK_OBJECT_TYPE_QUERY_POOL, m_pool);
}

void QueryHeap::RecordTimestamp(VkCommandBuffer cmd, UINT index)
{
    // Out-of-range indices are ignored without error.
    if (index >= m_desc.Count)
        return;
    vkCmdResetQueryPool(cmd, m_pool, index, 1);
    vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, m_pool, index);
    std::lock_guard lock(m_mutex);
    m_written[index] = true;
}

void QueryHeap::RecordResolve(VkCommandBuffer cmd, UINT start, UINT count, VkBuffer dst, UINT64 offset)
{
    if (start >= m_desc.Count || count == 0)
        return;
    // Clamps the range to the end of the heap: start 6 and count 10 on an 8-query heap resolve 2
    // queries.
    count = std::min(count, m_desc.Count - start);
    bool allWritten = true;
    {
        std::lock_guard lock(m_mutex);
        for (UINT i = start; i < start + count; ++i)
            allWritten = allWritten && m_written[i];
    }
    VkQueryResultFlags flags = VK_QUERY_RESULT_64_BIT | (allWritten ? VK_QUERY_RESULT_WAIT_BIT : 0);
    vkCmdCopyQueryPoolResults(cmd, m_pool, start, count, dst, offset, sizeof(uint64_t), flags);
}

} // namespace platform::d3d12
