/*
 * Measures GPU time with pairs of timestamp queries per timer. Timer 0 spans each frame on the
 * direct queue, and AllocateTimer hands out timers from 1 upward. WriteStart and WriteStop record
 * queries and note which queue wrote them. ResolveAndRestart closes the frame timer, resolves
 * direct-queue writes into a readback buffer and reopens it; ReadResults waits for that submission
 * and maps the buffer. GetDuration returns 0 until then; the mapping lasts until the next
 * ResolveAndRestart.
 */
#include "engine/graphics/GpuTimeStamps.h"

#include <algorithm>
#include <vector>

#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"

namespace {

// Query 2t is timer t's start and 2t+1 its stop. Each resolved value is 8 bytes, so timer t
// occupies bytes 16t to 16t+15 of the readback buffer.
constexpr uint32_t kQueriesPerTimer = 2;
constexpr uint64_t kBytesPerTimer = kQueriesPerTimer * sizeof(uint64_t);
constexpr UINT kNodeMask = 1;
constexpr uint32_t kFrameTimer = 0;
constexpr uint32_t kFirstScopeTimer = kFrameTimer + 1;

const wchar_t* const kBufferName = L"GpuTimeStamp Buffer";
const wchar_t* const kQueryHeapName = L"GpuTimeStamp QueryHeap";

// What wrote a query since the last resolve. Only direct-queue timestamps are
// resolved: the frame range is the direct queue's, and the other queues'
// clocks need not match it (nor are their lists ordered before the resolve).
enum QueryWrite : uint8_t { kNotWritten, kDirectWrite, kOtherQueueWrite };

ID3D12Resource* s_ReadBackBuffer = nullptr;
ID3D12QueryHeap* s_QueryHeap = nullptr;
// Seconds per tick, or 0 when the queue reports no frequency.
double s_GpuTickPeriod = 0.0;
// Constant-initialised: the root scope allocates its timer during static
// initialisation, whatever the order of the translation units.
uint32_t s_TimerCount = kFirstScopeTimer;
uint32_t s_MaxTimers = 0;
// Fence of the last resolve submission; 0 before any.
uint64_t s_ResolveFenceValue = 0;
const uint64_t* s_MappedData = nullptr;
uint64_t s_FrameStart = 0;
uint64_t s_FrameStop = 0;

std::vector<uint8_t> s_PendingWrites;  // per query, since the last resolve
std::vector<bool> s_ResolvedQueries;   // per query, held by the last resolve

// Timers allocated past capacity are not counted: 40 allocated against 32 gives 32.
uint32_t ActiveTimerCount() { return std::min(s_TimerCount, s_MaxTimers); }

void WriteTimestamp(CommandRecorder& recorder, uint32_t query)
{
    recorder.GetCommandList()->EndQuery(s_QueryHeap, D3D12_QUERY_TYPE_TIMESTAMP, query);
    // Because kNotWritten < kDirectWrite < kOtherQueueWrite, the max below is sticky. A direct
    // write followed by a compute write leaves kOtherQueueWrite, so that query is not resolved
    // this frame.
    const uint8_t write = recorder.GetType() == D3D12_COMMAND_LIST_TYPE_DIRECT ? kDirectWrite : kOtherQueueWrite;
    // One write from another queue in the frame makes the query's value unknown.
    s_PendingWrites[query] = std::max(s_PendingWrites[query], write);
}

void WriteQuery(CommandRecorder& recorder, uint32_t timer, uint32_t which)
{
    // Writes with no heap, or to timers past capacity, are dropped, so those timers always read 0.
    if (s_QueryHeap == nullptr || timer >= s_MaxTimers)
        return;
    WriteTimestamp(recorder, timer * kQueriesPerTimer + which);
}

// Resolves each run of queries written on the direct queue since the last
// resolve; queries never written are never resolved.
void ResolveWrittenQueries(CommandRecorder& recorder)
{
    const uint32_t queryCount = ActiveTimerCount() * kQueriesPerTimer;
    uint32_t query = 0;
    while (query < queryCount) {
        if (s_PendingWrites[query] != kDirectWrite) {
            ++query;
            continue;
        }
        // Pending flags 1,1,0,1,2,1 give three resolves: queries 0-1, 3 and 5. The destination
        // offset is the query index times 8, so each value lands in its own query's slot.
        const uint32_t runStart = query;
        while (query < queryCount && s_PendingWrites[query] == kDirectWrite)
            ++query;
        recorder.GetCommandList()->ResolveQueryData(s_QueryHeap, D3D12_QUERY_TYPE_TIMESTAMP, runStart,
                                                    query - runStart, s_ReadBackBuffer, runStart * sizeof(uint64_t));
    }
    // The resolved flags are replaced each time. A query resolved last frame but not this one
    // reads as unresolved, though the buffer still holds its old value.
    for (uint32_t i = 0; i < s_PendingWrites.size(); ++i) {
        s_ResolvedQueries[i] = s_PendingWrites[i] == kDirectWrite;
        s_PendingWrites[i] = kNotWritten;
    }
}

bool IsResolved(uint32_t timer)
{
    return s_ResolvedQueries[timer * kQueriesPerTimer] && s_ResolvedQueries[timer * kQueriesPerTimer + 1];
}

} // namespace

namespace GpuTimeStamps {

void Initialize(uint32_t maxTimers)
{
    // Releases any earlier objects first, so calling Initialize again rebuilds at the new size.
    Shutdown();
    ID3D12CommandQueue* directQueue = Graphics::QueueManager.GetGraphicsQueue().GetCommandQueue();
    UINT64 frequency = 0;
    directQueue->GetTimestampFrequency(&frequency);
    // GetTimestampFrequency gives ticks per second, so 10,000,000 Hz gives a period of 1e-7
    // seconds.
    s_GpuTickPeriod = frequency != 0 ? 1.0 / static_cast<double>(frequency) : 0.0;

    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    heap.CreationNodeMask = kNodeMask;
    heap.VisibleNodeMask = kNodeMask;
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = maxTimers * kBytesPerTimer;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    Graphics::Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                              nullptr, IID_PPV_ARGS(&s_ReadBackBuffer));
    if (s_ReadBackBuffer != nullptr)
        s_ReadBackBuffer->SetName(kBufferName);

    D3D12_QUERY_HEAP_DESC queryDesc = {};
    queryDesc.Type = D3D12_QUERY_HEAP_TYPE_TIMESTAMP;
    queryDesc.Count = maxTimers * kQueriesPerTimer;
    queryDesc.NodeMask = kNodeMask;
    Graphics::Device->CreateQueryHeap(&queryDesc, IID_PPV_ARGS(&s_QueryHeap));
    if (s_QueryHeap != nullptr)
        s_QueryHeap->SetName(kQueryHeapName);

    // Without both objects nothing is written, resolved or read.
    s_MaxTimers = s_ReadBackBuffer != nullptr && s_QueryHeap != nullptr ? maxTimers : 0;
    // Flags are sized for the capacity actually available, which is zero when creation failed.
    s_PendingWrites.assign(s_MaxTimers * kQueriesPerTimer, kNotWritten);
    s_ResolvedQueries.assign(s_MaxTimers * kQueriesPerTimer, false);
    s_ResolveFenceValue = 0;
    s_MappedData = nullptr;
    s_FrameStart = 0;
    s_FrameStop = 0;
}

void Shutdown()
{
    if (s_ReadBackBuffer != nullptr) {
        if (s_MappedData != nullptr) {
            // The empty written range tells the runtime the CPU only read the mapped data.
            const D3D12_RANGE nothingWritten = {0, 0};
            s_ReadBackBuffer->Unmap(0, &nothingWritten);
        }
        s_ReadBackBuffer->Release();
        s_ReadBackBuffer = nullptr;
    }
    if (s_QueryHeap != nullptr) {
        s_QueryHeap->Release();
        s_QueryHeap = nullptr;
    }
    s_MappedData = nullptr;
    s_MaxTimers = 0;
    s_PendingWrites.clear();
    s_ResolvedQueries.clear();
    s_ResolveFenceValue = 0;
    s_FrameStart = 0;
    s_FrameStop = 0;
}

uint32_t AllocateTimer()
{
    // No upper bound: ids at or above maxTimers are handed out but never written.
    return s_TimerCount++;
}

void FreeTimers()
{
    // Timer 0 stays reserved for the frame.
    s_TimerCount = kFirstScopeTimer;
}

void WriteStart(CommandRecorder& recorder, uint32_t timer) { WriteQuery(recorder, timer, 0); }

void WriteStop(CommandRecorder& recorder, uint32_t timer) { WriteQuery(recorder, timer, 1); }

void ReadResults()
{
    // A buffer already mapped means this resolve was already read; repeat calls do nothing until
    // ResolveAndRestart unmaps it.
    if (s_MaxTimers == 0 || s_MappedData != nullptr)
        return;
    // Blocks the CPU until the last resolve list has finished, so the buffer holds its results.
    Graphics::QueueManager.WaitForFence(s_ResolveFenceValue);

    const D3D12_RANGE range = {0, ActiveTimerCount() * kBytesPerTimer};
    void* mapped = nullptr;
    if (FAILED(s_ReadBackBuffer->Map(0, &range, &mapped)))
        mapped = nullptr;
    s_MappedData = static_cast<const uint64_t*>(mapped);

    s_FrameStart = 0;
    s_FrameStop = 0;
    // Otherwise the range stays 0..0 and every GetDuration returns 0. After the first resolve this
    // always fails, since the frame start had not yet been written.
    if (s_MappedData != nullptr && IsResolved(kFrameTimer) && s_MappedData[1] >= s_MappedData[0]) {
        s_FrameStart = s_MappedData[0];
        s_FrameStop = s_MappedData[1];
    }
}

void ResolveAndRestart()
{
    if (s_MaxTimers == 0)
        return;
    // The buffer is unmapped before the GPU writes into it again.
    if (s_MappedData != nullptr) {
        const D3D12_RANGE nothingWritten = {0, 0};
        s_ReadBackBuffer->Unmap(0, &nothingWritten);
        s_MappedData = nullptr;
    }

    // Unnamed, so that it opens no scope of its own.
    CommandRecorder& recorder = CommandRecorder::Begin();
    // The stop is written before the resolve so it is included. The start is written after it,
    // opening the next frame and resolved with the next call.
    WriteStop(recorder, kFrameTimer);
    ResolveWrittenQueries(recorder);
    WriteStart(recorder, kFrameTimer);
    // ReadResults later waits on this fence value.
    s_ResolveFenceValue = recorder.Finish();
}

float GetDuration(uint32_t timer)
{
    if (s_MappedData == nullptr || timer >= ActiveTimerCount() || !IsResolved(timer))
        return 0.0f;
    const uint64_t start = s_MappedData[timer * kQueriesPerTimer];
    const uint64_t stop = s_MappedData[timer * kQueriesPerTimer + 1];
    // Pairs outside the frame range or not strictly increasing read as 0.
    if (start < s_FrameStart || stop > s_FrameStop || start >= stop)
        return 0.0f;
    // For example, 50,000 ticks at 1e-7 seconds per tick gives 0.005 seconds.
    return static_cast<float>(static_cast<double>(stop - start) * s_GpuTickPeriod);
}

ID3D12QueryHeap* GetQueryHeap() { return s_QueryHeap; }

} // namespace GpuTimeStamps
