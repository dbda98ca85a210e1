/*
 * Implements the queue by handing work to the device's scheduler under one stream index. Create
 * checks the list type and takes that stream from Scheduler().AddStream(). ExecuteCommandLists,
 * Signal and Wait then pass the stream along with their buffers or fence. Signal and Wait report
 * DXGI_ERROR_DEVICE_REMOVED when the device is lost once the scheduler call returns. The timestamp
 * frequency is derived from the Vulkan timestampPeriod limit.
 */
#include "d3d12/CommandQueue.h"
#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/Fence.h"

#include <chrono>

namespace platform::d3d12 {

// Other list types, such as bundles, get E_INVALIDARG before anything is allocated, and *out is
// left untouched on that path.
HRESULT CommandQueue::Create(Device* device, const D3D12_COMMAND_QUEUE_DESC& desc, CommandQueue** out)
{
    if (desc.Type != D3D12_COMMAND_LIST_TYPE_DIRECT && desc.Type != D3D12_COMMAND_LIST_TYPE_COMPUTE &&
        desc.Type != D3D12_COMMAND_LIST_TYPE_COPY)
        return E_INVALIDARG;
    CommandQueue* queue = new CommandQueue(device);
    queue->m_desc = desc;
    // Every later Execute, Signal and Wait on this queue names this stream.
    queue->m_stream = device->Scheduler().AddStream();
    *out = queue;
    return S_OK;
}

void STDMETHODCALLTYPE CommandQueue::ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists)
{
    std::vector<VkCommandBuffer> buffers;
    buffers.reserve(count);
    // Null entries and lists still recording are dropped, so the batch may be shorter than count.
    for (UINT i = 0; i < count; ++i) {
        CommandList* list = ToCommandList(lists[i]);
        // D3D12 removes the device for an open list; skipping it is kinder.
        if (list && list->IsClosed())
            buffers.push_back(list->Buffer());
    }
    // An empty batch, from count 0 or from every list being skipped, is never sent to the
    // scheduler.
    if (!buffers.empty())
        m_device->Scheduler().Execute(m_stream, std::move(buffers));
}

HRESULT STDMETHODCALLTYPE CommandQueue::Signal(ID3D12Fence* fence, UINT64 value)
{
    if (!fence)
        return E_INVALIDARG;
    // The static_cast assumes the fence is this code's Fence; no type check is made.
    m_device->Scheduler().Signal(m_stream, static_cast<Fence*>(fence), value);
    // Device loss is tested after the scheduler call, so a loss that is already present or that
    // arises during the call is reported.
    return m_device->IsLost() ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

HRESULT STDMETHODCALLTYPE CommandQueue::Wait(ID3D12Fence* fence, UINT64 value)
{
    if (!fence)
        return E_INVALIDARG;
    m_device->Scheduler().Wait(m_stream, static_cast<Fence*>(fence), value);
    return m_device->IsLost() ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

HRESULT STDMETHODCALLTYPE CommandQueue::GetTimestampFrequency(UINT64* frequency)
{
    if (!frequency)
        return E_INVALIDARG;
    // Worked number: a period of 4 ns gives 1e9 / 4 + 0.5 = 250000000.5, truncated to 250000000
    // Hz. The +0.5 rounds to the nearest integer. A zero or negative period is treated as 1 ns,
    // giving 1000000000.
    double period = m_device->Properties().limits.timestampPeriod; // nanoseconds per tick
    *frequency = UINT64(1e9 / (period > 0 ? period : 1.0) + 0.5);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CommandQueue::GetClockCalibration(UINT64* gpuTimestamp, UINT64* cpuTimestamp)
{
    if (!gpuTimestamp || !cpuTimestamp)
        return E_INVALIDARG;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    *cpuTimestamp = UINT64(now.QuadPart);
    *gpuTimestamp = 0;
    return E_NOTIMPL;
}

} // namespace platform::d3d12
