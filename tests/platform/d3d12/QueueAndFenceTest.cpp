// Fences, CPU and GPU waits, and the ordering of three D3D12 queues that
// share one Vulkan queue.
#include "D3D12TestDevice.h"

#include "d3d12/Device.h"

#include <windows.h>

#include <numeric>

namespace {

// Bounds every wait that is expected to succeed, so a broken signal fails the test instead of
// hanging it.
constexpr DWORD kEventTimeoutMs = 10000;

// The event is auto-reset and starts unsignaled, so a successful wait also resets it. The handle
// is closed when the Event goes out of scope.
struct Event {
    HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Event() { CloseHandle(handle); }
};

class QueueAndFence : public D3D12Test {};

TEST_F(QueueAndFence, CpuSignalCompletesAndSetsEvents)
{
    ComPtr<ID3D12Fence> fence;
    // The initial value counts as already completed.
    ASSERT_HRESULT_SUCCEEDED(device->CreateFence(5, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)));
    EXPECT_EQ(fence->GetCompletedValue(), 5u);

    // A value already reached sets the event at once.
    Event done;
    ASSERT_HRESULT_SUCCEEDED(fence->SetEventOnCompletion(3, done.handle));
    EXPECT_EQ(WaitForSingleObject(done.handle, 0), WAIT_OBJECT_0);

    // A later value sets it only once the fence gets there.
    Event later;
    ASSERT_HRESULT_SUCCEEDED(fence->SetEventOnCompletion(7, later.handle));
    ASSERT_HRESULT_SUCCEEDED(fence->Signal(6));
    EXPECT_EQ(fence->GetCompletedValue(), 6u);
    // 6 is below the requested 7, so a short wait must time out.
    EXPECT_EQ(WaitForSingleObject(later.handle, 50), DWORD(WAIT_TIMEOUT));
    ASSERT_HRESULT_SUCCEEDED(fence->Signal(7));
    EXPECT_EQ(WaitForSingleObject(later.handle, kEventTimeoutMs), WAIT_OBJECT_0);
    EXPECT_EQ(fence->GetCompletedValue(), 7u);
}

TEST_F(QueueAndFence, QueueSignalReachesTheEvent)
{
    ComPtr<ID3D12Fence> fence;
    ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)));
    // The same fence is shared across queues. Each queue signals one above the current value, so
    // every request needs a value not yet reached.
    for (auto& queue : queues) {
        UINT64 value = fence->GetCompletedValue() + 1;
        Event event;
        ASSERT_HRESULT_SUCCEEDED(fence->SetEventOnCompletion(value, event.handle));
        ASSERT_HRESULT_SUCCEEDED(queue->Signal(fence.Get(), value));
        EXPECT_EQ(WaitForSingleObject(event.handle, kEventTimeoutMs), WAIT_OBJECT_0);
        EXPECT_EQ(fence->GetCompletedValue(), value);
    }
}

// The watcher waits for one request at a time: the others must still be seen
// when they complete first, from the CPU or from a queue.
TEST_F(QueueAndFence, EventsOfSeveralFencesCompleteInAnyOrder)
{
    constexpr int kFences = 4;
    ComPtr<ID3D12Fence> fences[kFences];
    Event events[kFences];
    for (int i = 0; i < kFences; ++i) {
        ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fences[i])));
        ASSERT_HRESULT_SUCCEEDED(fences[i]->SetEventOnCompletion(1, events[i].handle));
    }
    // The oldest request completes last.
    auto& direct = Queue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    // Requests complete newest first, indices 3, 2, 1. Odd indices are signaled from the CPU and
    // even ones from the direct queue. After each one, event 0 must still be unsignaled.
    for (int i = kFences - 1; i >= 1; --i) {
        if (i % 2)
            ASSERT_HRESULT_SUCCEEDED(fences[i]->Signal(1));
        else
            ASSERT_HRESULT_SUCCEEDED(direct->Signal(fences[i].Get(), 1));
        EXPECT_EQ(WaitForSingleObject(events[i].handle, kEventTimeoutMs), WAIT_OBJECT_0) << "fence " << i;
        EXPECT_EQ(WaitForSingleObject(events[0].handle, 0), DWORD(WAIT_TIMEOUT));
    }
    ASSERT_HRESULT_SUCCEEDED(direct->Signal(fences[0].Get(), 1));
    EXPECT_EQ(WaitForSingleObject(events[0].handle, kEventTimeoutMs), WAIT_OBJECT_0);

    // A fence released while its request is pending sets its event.
    Event pending;
    ASSERT_HRESULT_SUCCEEDED(fences[1]->SetEventOnCompletion(2, pending.handle));
    fences[1].Reset();
    EXPECT_EQ(WaitForSingleObject(pending.handle, 0), WAIT_OBJECT_0);
}

// Fence values carry the queue type in their top byte, so they start near
// 2^57: far beyond what a timeline semaphore may move in one step.
TEST_F(QueueAndFence, TypeTaggedValuesCompleteAndOrderQueues)
{
    // The top byte holds 2 for compute and 3 for copy. The CPU signals below jump straight to
    // these values from 0.
    constexpr UINT64 kCompute = UINT64(2) << 56, kCopy = UINT64(3) << 56;
    ComPtr<ID3D12Fence> compute, copy;
    ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&compute)));
    ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&copy)));
    ASSERT_HRESULT_SUCCEEDED(compute->Signal(kCompute));
    ASSERT_HRESULT_SUCCEEDED(copy->Signal(kCopy));
    EXPECT_EQ(compute->GetCompletedValue(), kCompute);

    auto& computeQueue = Queue(D3D12_COMMAND_LIST_TYPE_COMPUTE);
    auto& copyQueue = Queue(D3D12_COMMAND_LIST_TYPE_COPY);
    // The copy queue is held until compute reaches kCompute + 2, one step past what is signaled
    // first.
    ASSERT_HRESULT_SUCCEEDED(copyQueue->Wait(compute.Get(), kCompute + 2));
    ASSERT_HRESULT_SUCCEEDED(copyQueue->Signal(copy.Get(), kCopy + 1));
    Event copied;
    ASSERT_HRESULT_SUCCEEDED(copy->SetEventOnCompletion(kCopy + 1, copied.handle));
    ASSERT_HRESULT_SUCCEEDED(computeQueue->Signal(compute.Get(), kCompute + 1));
    // A null event makes the call block until the fence reaches the value, so the completed-value
    // check that follows can't race it.
    ASSERT_HRESULT_SUCCEEDED(compute->SetEventOnCompletion(kCompute + 1, nullptr));
    EXPECT_EQ(compute->GetCompletedValue(), kCompute + 1);
    // Compute is only at +1, so the copy queue's signal must still be held back.
    EXPECT_EQ(WaitForSingleObject(copied.handle, 50), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(copy->GetCompletedValue(), kCopy);
    ASSERT_HRESULT_SUCCEEDED(computeQueue->Signal(compute.Get(), kCompute + 2));
    EXPECT_EQ(WaitForSingleObject(copied.handle, kEventTimeoutMs), WAIT_OBJECT_0);
    EXPECT_EQ(copy->GetCompletedValue(), kCopy + 1);
    EXPECT_EQ(compute->GetCompletedValue(), kCompute + 2);
}

TEST_F(QueueAndFence, ReportsNanosecondTimestampFrequency)
{
    for (auto& queue : queues) {
        UINT64 frequency = 0;
        ASSERT_HRESULT_SUCCEEDED(queue->GetTimestampFrequency(&frequency));
        EXPECT_EQ(frequency, 1'000'000'000u); // lavapipe counts nanoseconds
    }
}

// Submitted in reverse order: copy waits for compute, compute for direct,
// direct for a CPU gate. Only the waits make the data arrive at the end.
TEST_F(QueueAndFence, CrossQueueWaitsOrderTheWork)
{
    // 1024 DWORDs counting up from 0x1000, so a copy that runs too early or is skipped leaves the
    // wrong bytes.
    constexpr UINT64 kBytes = 4096;
    std::vector<uint32_t> pattern(kBytes / 4);
    std::iota(pattern.begin(), pattern.end(), 0x1000u);
    ComPtr<ID3D12Resource> source = Upload(pattern.data(), kBytes);
    ComPtr<ID3D12Resource> a = Buffer(D3D12_HEAP_TYPE_DEFAULT, kBytes);
    ComPtr<ID3D12Resource> b = Buffer(D3D12_HEAP_TYPE_DEFAULT, kBytes);
    ComPtr<ID3D12Resource> result = Buffer(D3D12_HEAP_TYPE_READBACK, kBytes);

    ComPtr<ID3D12Fence> gate, directDone, computeDone, copyDone;
    for (ID3D12Fence** f : {gate.GetAddressOf(), directDone.GetAddressOf(), computeDone.GetAddressOf(),
                            copyDone.GetAddressOf()})
        ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(f)));

    std::vector<ComPtr<ID3D12CommandAllocator>> allocators;
    std::vector<ComPtr<ID3D12GraphicsCommandList>> lists;
    // Each call makes its own allocator and list. They are kept in the vectors so they are still
    // referenced while the queued work may be pending.
    auto submit = [&](D3D12_COMMAND_LIST_TYPE type, ID3D12Resource* dst, ID3D12Resource* src) {
        ComPtr<ID3D12CommandAllocator> allocator;
        ComPtr<ID3D12GraphicsCommandList> list;
        ASSERT_HRESULT_SUCCEEDED(device->CreateCommandAllocator(type, IID_PPV_ARGS(&allocator)));
        ASSERT_HRESULT_SUCCEEDED(device->CreateCommandList(1, type, allocator.Get(), nullptr, IID_PPV_ARGS(&list)));
        list->CopyBufferRegion(dst, 0, src, 0, kBytes);
        ASSERT_HRESULT_SUCCEEDED(list->Close());
        ID3D12CommandList* raw[] = {list.Get()};
        Queue(type)->ExecuteCommandLists(1, raw);
        allocators.push_back(allocator);
        lists.push_back(list);
    };

    auto& copy = Queue(D3D12_COMMAND_LIST_TYPE_COPY);
    auto& compute = Queue(D3D12_COMMAND_LIST_TYPE_COMPUTE);
    auto& direct = Queue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    // The queues are fed back to front. Each one waits on the fence signaled after the previous
    // stage's copy.
    ASSERT_HRESULT_SUCCEEDED(copy->Wait(computeDone.Get(), 1));
    submit(D3D12_COMMAND_LIST_TYPE_COPY, result.Get(), b.Get());
    ASSERT_HRESULT_SUCCEEDED(copy->Signal(copyDone.Get(), 1));

    ASSERT_HRESULT_SUCCEEDED(compute->Wait(directDone.Get(), 1));
    submit(D3D12_COMMAND_LIST_TYPE_COMPUTE, b.Get(), a.Get());
    ASSERT_HRESULT_SUCCEEDED(compute->Signal(computeDone.Get(), 1));

    ASSERT_HRESULT_SUCCEEDED(direct->Wait(gate.Get(), 1));
    submit(D3D12_COMMAND_LIST_TYPE_DIRECT, a.Get(), source.Get());
    ASSERT_HRESULT_SUCCEEDED(direct->Signal(directDone.Get(), 1));

    // Nothing may run before the gate opens.
    Event finished;
    ASSERT_HRESULT_SUCCEEDED(copyDone->SetEventOnCompletion(1, finished.handle));
    // For 100 ms, neither the end event nor either intermediate fence may move while the gate is
    // closed.
    EXPECT_EQ(WaitForSingleObject(finished.handle, 100), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(directDone->GetCompletedValue(), 0u);
    EXPECT_EQ(computeDone->GetCompletedValue(), 0u);

    // Opening the gate from the CPU lets the chain run: direct copies source into a, compute
    // copies a into b, and copy moves b into the readback buffer.
    ASSERT_HRESULT_SUCCEEDED(gate->Signal(1));
    ASSERT_EQ(WaitForSingleObject(finished.handle, kEventTimeoutMs), WAIT_OBJECT_0);
    std::vector<uint8_t> bytes = ReadBuffer(result.Get(), kBytes);
    EXPECT_EQ(std::memcmp(bytes.data(), pattern.data(), kBytes), 0);
}

TEST_F(QueueAndFence, DeviceLossCompletesEveryFence)
{
    ComPtr<ID3D12Fence> fence;
    ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)));
    // Work held back behind a wait that no one will ever satisfy.
    auto& direct = Queue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    ComPtr<ID3D12Fence> never;
    ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&never)));
    ASSERT_HRESULT_SUCCEEDED(direct->Wait(never.Get(), 1));
    // This signal sits behind the unsatisfiable wait, so fence can reach 10 only through device
    // loss. Its HRESULT is not checked.
    direct->Signal(fence.Get(), 10);

    Event event;
    ASSERT_HRESULT_SUCCEEDED(fence->SetEventOnCompletion(10, event.handle));
    EXPECT_EQ(WaitForSingleObject(event.handle, 50), DWORD(WAIT_TIMEOUT));

    platform::d3d12::SimulateDeviceLoss(device.Get());
    EXPECT_EQ(WaitForSingleObject(event.handle, kEventTimeoutMs), WAIT_OBJECT_0);
    // After loss, the completed value reads all ones, so every pending value counts as reached.
    EXPECT_EQ(fence->GetCompletedValue(), ~UINT64(0));
    EXPECT_EQ(device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_REMOVED);
    // Blocking waits return too.
    EXPECT_HRESULT_SUCCEEDED(never->SetEventOnCompletion(1, nullptr));
    Event after;
    // never also reads as complete now, so an event for any value fires at once.
    ASSERT_HRESULT_SUCCEEDED(never->SetEventOnCompletion(5, after.handle));
    EXPECT_EQ(WaitForSingleObject(after.handle, 0), WAIT_OBJECT_0);
}

TEST_F(QueueAndFence, TimestampsResolveInOrder)
{
    // The fields are the timestamp type, 4 queries and node mask 1.
    D3D12_QUERY_HEAP_DESC desc{D3D12_QUERY_HEAP_TYPE_TIMESTAMP, 4, 1};
    ComPtr<ID3D12QueryHeap> heap;
    ASSERT_HRESULT_SUCCEEDED(device->CreateQueryHeap(&desc, IID_PPV_ARGS(&heap)));
    ComPtr<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, 4 * sizeof(UINT64));
    ComPtr<ID3D12Resource> big = Buffer(D3D12_HEAP_TYPE_DEFAULT, 1 << 20);
    ComPtr<ID3D12Resource> other = Buffer(D3D12_HEAP_TYPE_DEFAULT, 1 << 20);
    // The second round reuses the same query slots and readback buffer, which checks that a slot
    // can be written again.
    for (int round = 0; round < 2; ++round) {
        Run([&](ID3D12GraphicsCommandList* list) {
            list->EndQuery(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0);
            // A 1 MiB copy puts work between the two timestamps. Only t1 >= t0 is required of it.
            list->CopyBufferRegion(other.Get(), 0, big.Get(), 0, 1 << 20);
            list->EndQuery(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 1);
            // Resolves queries 0 and 1 into bytes 0..15 of the readback buffer, 8 bytes each.
            list->ResolveQueryData(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0, 2, readback.Get(), 0);
        });
        std::vector<uint8_t> bytes = ReadBuffer(readback.Get(), 2 * sizeof(UINT64));
        UINT64 t[2];
        std::memcpy(t, bytes.data(), sizeof(t));
        EXPECT_GT(t[0], 0u);
        EXPECT_GE(t[1], t[0]);
    }
}

// The profiler's timers on both queue types: a compute list's timestamps
// resolve on the direct queue between the direct queue's own.
TEST_F(QueueAndFence, ComputeListTimestampsResolveOnTheDirectQueue)
{
    D3D12_QUERY_HEAP_DESC desc{D3D12_QUERY_HEAP_TYPE_TIMESTAMP, 4, 1};
    ComPtr<ID3D12QueryHeap> heap;
    ASSERT_HRESULT_SUCCEEDED(device->CreateQueryHeap(&desc, IID_PPV_ARGS(&heap)));
    ComPtr<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, 4 * sizeof(UINT64));
    ComPtr<ID3D12Resource> big = Buffer(D3D12_HEAP_TYPE_DEFAULT, 1 << 20);
    ComPtr<ID3D12Resource> other = Buffer(D3D12_HEAP_TYPE_DEFAULT, 1 << 20);

    // Slot 0 is written on the direct queue, slots 1-2 on compute and slot 3 on direct. All four
    // are resolved in the last direct list.
    Run([&](ID3D12GraphicsCommandList* list) { list->EndQuery(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0); });
    Run(D3D12_COMMAND_LIST_TYPE_COMPUTE, [&](ID3D12GraphicsCommandList* list) {
        list->EndQuery(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 1);
        list->CopyBufferRegion(other.Get(), 0, big.Get(), 0, 1 << 20);
        list->EndQuery(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 2);
    });
    Run([&](ID3D12GraphicsCommandList* list) {
        list->EndQuery(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 3);
        list->ResolveQueryData(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0, 4, readback.Get(), 0);
    });
    std::vector<uint8_t> bytes = ReadBuffer(readback.Get(), 4 * sizeof(UINT64));
    UINT64 t[4];
    std::memcpy(t, bytes.data(), sizeof(t));
    EXPECT_GT(t[0], 0u);
    EXPECT_LE(t[0], t[1]);
    EXPECT_LE(t[1], t[2]);
    EXPECT_LE(t[2], t[3]);
    UINT64 frequency = 0;
    // The compute queue reports the same frequency as the direct queue, so ticks from the two can
    // be compared.
    ASSERT_HRESULT_SUCCEEDED(Queue(D3D12_COMMAND_LIST_TYPE_COMPUTE)->GetTimestampFrequency(&frequency));
    EXPECT_EQ(frequency, 1'000'000'000u);
}

// A range with queries never written resolves at once, without a validation
// message, and leaves the slots of those queries as they were.
TEST_F(QueueAndFence, ResolvingNeverWrittenTimestampsLeavesTheirSlots)
{
    D3D12_QUERY_HEAP_DESC desc{D3D12_QUERY_HEAP_TYPE_TIMESTAMP, 4, 1};
    ComPtr<ID3D12QueryHeap> heap;
    ASSERT_HRESULT_SUCCEEDED(device->CreateQueryHeap(&desc, IID_PPV_ARGS(&heap)));
    // The sentinels are copied into the readback buffer first, so any slot the resolve leaves
    // alone still shows the pattern.
    constexpr UINT64 kSentinel = 0x5E5E5E5E5E5E5E5Eull;
    const UINT64 sentinels[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    ComPtr<ID3D12Resource> source = Upload(sentinels, sizeof(sentinels));
    ComPtr<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, sizeof(sentinels));

    Run([&](ID3D12GraphicsCommandList* list) {
        // The copy comes before the resolve in the same list. Only slots 0 and 2 are written, so
        // only those two may change.
        list->CopyBufferRegion(readback.Get(), 0, source.Get(), 0, sizeof(sentinels));
        list->EndQuery(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0);
        list->EndQuery(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 2);
        list->ResolveQueryData(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0, 4, readback.Get(), 0);
    });
    std::vector<uint8_t> bytes = ReadBuffer(readback.Get(), sizeof(sentinels));
    UINT64 t[4];
    std::memcpy(t, bytes.data(), sizeof(t));
    EXPECT_NE(t[0], kSentinel);
    EXPECT_EQ(t[1], kSentinel);
    EXPECT_NE(t[2], kSentinel);
    EXPECT_LE(t[0], t[2]);
    // Slot 3 lies at the end of the resolved range but was never written, so it must keep the
    // sentinel like slot 1.
    EXPECT_EQ(t[3], kSentinel);
}

} // namespace
