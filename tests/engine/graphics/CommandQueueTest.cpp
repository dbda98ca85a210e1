// Fence values, completion tests, CPU and GPU waits of the three queues.
#include <gtest/gtest.h>

#include "FakeD3D12.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/Graphics.h"

namespace {

// Listed in the order the manager creates its queues and fences, so index i of the fake device's
// lists pairs with kQueueTypes[i].
constexpr D3D12_COMMAND_LIST_TYPE kQueueTypes[] = {D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_LIST_TYPE_COMPUTE,
                                                   D3D12_COMMAND_LIST_TYPE_COPY};

// A fresh manager over a fake device, so that fence counts start at 1.
class QueueManagerTest : public ::testing::Test {
protected:
    // Every test starts with a freshly created manager. TearDown shuts it down before releasing
    // the device, so every fake must be gone afterwards.
    void SetUp() override
    {
        m_Device = new fake::Device();
        Manager().Create(m_Device);
    }
    void TearDown() override
    {
        Manager().Shutdown();
        m_Device->Release();
        EXPECT_EQ(fake::LiveObjects, 0);
    }

    // Virtual so that a derived fixture runs the same SetUp and TearDown against a different
    // manager.
    virtual CommandListManager& Manager() { return m_Manager; }
    // Queues and fences are created direct, compute, copy.
    fake::CommandQueue* QueueObject(int index) { return m_Device->m_Queues[index]; }
    fake::Fence* FenceObject(int index) { return m_Device->m_Fences[index]; }

    fake::Device* m_Device = nullptr;
    CommandListManager m_Manager;
};

// GPU-side waits find the producing queue through the process-wide manager.
class GlobalQueueManagerTest : public QueueManagerTest {
protected:
    // Every test in this fixture uses Graphics::QueueManager. The Shutdown in TearDown leaves it
    // ready for the next Create.
    CommandListManager& Manager() override { return Graphics::QueueManager; }
};

TEST(FenceValue, CarriesQueueTypeInTopByte)
{
    // The top byte (bits 56 to 63) holds the D3D12 list type and the low 56 bits count signals. So
    // DIRECT (0) starts at 0, COMPUTE (2) at 2 << 56 and COPY (3) at 3 << 56.
    EXPECT_EQ(kFenceTypeShift, 56u);
    EXPECT_EQ(FenceBaseOf(D3D12_COMMAND_LIST_TYPE_DIRECT), 0ull);
    EXPECT_EQ(FenceBaseOf(D3D12_COMMAND_LIST_TYPE_COMPUTE), 0x0200000000000000ull);
    EXPECT_EQ(FenceBaseOf(D3D12_COMMAND_LIST_TYPE_COPY), 0x0300000000000000ull);
    EXPECT_EQ(FenceTypeOf(0x0300000000000005ull), D3D12_COMMAND_LIST_TYPE_COPY);
    // All 56 low bits set still decode as DIRECT, so the count never spills into the type byte.
    EXPECT_EQ(FenceTypeOf(0x00ffffffffffffffull), D3D12_COMMAND_LIST_TYPE_DIRECT);
}

TEST_F(QueueManagerTest, CreatesThreeNamedQueuesWithFencesAtTheirTypeBase)
{
    // Exactly one queue and one fence per type, created in kQueueTypes order.
    ASSERT_EQ(m_Device->m_Queues.size(), 3u);
    ASSERT_EQ(m_Device->m_Fences.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const D3D12_COMMAND_QUEUE_DESC& desc = QueueObject(i)->m_Desc;
        EXPECT_EQ(desc.Type, kQueueTypes[i]);
        EXPECT_EQ(desc.Priority, D3D12_COMMAND_QUEUE_PRIORITY_NORMAL);
        EXPECT_EQ(desc.Flags, D3D12_COMMAND_QUEUE_FLAG_NONE);
        EXPECT_EQ(desc.NodeMask, 1u);
        EXPECT_EQ(QueueObject(i)->m_Name, L"CommandListManager::m_CommandQueue");
        EXPECT_EQ(FenceObject(i)->m_Name, L"CommandListManager::m_pFence");
        // Each fence gets one CPU signal, to its base, so the base reads as complete from the
        // start.
        EXPECT_EQ(FenceObject(i)->m_CpuSignals, std::vector<UINT64>{FenceBaseOf(kQueueTypes[i])});
    }
}

TEST_F(QueueManagerTest, FreshQueueHasCompletedOnlyItsBaseValue)
{
    for (D3D12_COMMAND_LIST_TYPE type : kQueueTypes) {
        CommandQueue& queue = Manager().QueueOfType(type);
        // The base is done and base + 1 is not; base + 1 is the value the next signal will use.
        EXPECT_TRUE(queue.IsFenceDone(FenceBaseOf(type)));
        EXPECT_FALSE(queue.IsFenceDone(FenceBaseOf(type) + 1));
        EXPECT_EQ(queue.GetNextFenceValue(), FenceBaseOf(type) + 1);
    }
}

TEST_F(QueueManagerTest, SignalsCountPerQueueAndNameTheirQueue)
{
    const uint64_t direct1 = Manager().GetGraphicsQueue().SignalNextFence();
    const uint64_t direct2 = Manager().GetGraphicsQueue().SignalNextFence();
    const uint64_t compute1 = Manager().GetComputeQueue().SignalNextFence();
    const uint64_t copy1 = Manager().GetCopyQueue().SignalNextFence();

    // Direct counts from 1 because its base is 0.
    EXPECT_EQ(direct1, 1ull);
    EXPECT_EQ(direct2, 2ull);
    EXPECT_EQ(compute1, FenceBaseOf(D3D12_COMMAND_LIST_TYPE_COMPUTE) + 1);
    EXPECT_EQ(copy1, FenceBaseOf(D3D12_COMMAND_LIST_TYPE_COPY) + 1);
    // Each queue counts its own signals, yet no two values are equal.
    EXPECT_EQ(compute1 & ((1ull << kFenceTypeShift) - 1), direct1);
    EXPECT_NE(compute1, direct1);
    // QueueOfFence decodes the type byte, so a fence value alone leads back to the queue that
    // produced it.
    EXPECT_EQ(&Manager().QueueOfFence(compute1), &Manager().GetComputeQueue());
    EXPECT_EQ(&Manager().QueueOfFence(copy1), &Manager().GetCopyQueue());
    EXPECT_EQ(&Manager().QueueOfFence(direct2), &Manager().GetGraphicsQueue());
    // Types without a queue of their own (bundle, video) map to the direct queue.
    EXPECT_EQ(&Manager().QueueOfType(D3D12_COMMAND_LIST_TYPE_BUNDLE), &Manager().GetGraphicsQueue());
    // The compute signal went through the compute queue's Signal, not through a CPU signal on the
    // fence.
    EXPECT_EQ(QueueObject(1)->m_Signals, std::vector<UINT64>{compute1});
}

TEST_F(QueueManagerTest, CompletionFollowsTheFenceAndIsCached)
{
    CommandQueue& compute = Manager().GetComputeQueue();
    const uint64_t first = compute.SignalNextFence();
    const uint64_t second = compute.SignalNextFence();
    fake::Fence* fence = FenceObject(1);

    // Nothing has completed yet, because the fake fence moves only when the test calls Complete or
    // a CPU wait allows it.
    EXPECT_FALSE(Manager().HasFenceCompleted(first));
    fence->Complete(first);
    EXPECT_TRUE(Manager().HasFenceCompleted(first));
    EXPECT_FALSE(Manager().HasFenceCompleted(second));

    // A value at or below one already seen as complete is expected to be answered from a cached
    // completed value, without another GetCompletedValue call.
    const int readsBefore = fence->m_CompletedValueReads;
    EXPECT_TRUE(Manager().HasFenceCompleted(first));
    EXPECT_TRUE(Manager().HasFenceCompleted(FenceBaseOf(D3D12_COMMAND_LIST_TYPE_COMPUTE)));
    EXPECT_EQ(fence->m_CompletedValueReads, readsBefore) << "a value known complete must not query the fence";
}

TEST_F(QueueManagerTest, CpuWaitUsesTheQueueNamedByTheValue)
{
    const uint64_t compute = Manager().GetComputeQueue().SignalNextFence();
    // The type byte routes the CPU wait to the compute fence only. The fake fence completes the
    // wait because the value was submitted by the queue's Signal.
    Manager().WaitForFence(compute);

    EXPECT_EQ(FenceObject(1)->m_EventWaits, std::vector<UINT64>{compute});
    EXPECT_TRUE(FenceObject(0)->m_EventWaits.empty());
    EXPECT_TRUE(FenceObject(2)->m_EventWaits.empty());
    EXPECT_TRUE(Manager().GetComputeQueue().IsFenceDone(compute));

    // Already complete: no second event wait.
    Manager().WaitForFence(compute);
    EXPECT_EQ(FenceObject(1)->m_EventWaits.size(), 1u);
}

TEST_F(QueueManagerTest, WaitForAllQueuesSignalsAndWaitsOncePerQueue)
{
    // Each queue signals its next value (base + 1) and waits for it on the CPU, which leaves the
    // next value at base + 2.
    Manager().WaitForAllQueues();
    for (int i = 0; i < 3; ++i) {
        const uint64_t expected = FenceBaseOf(kQueueTypes[i]) + 1;
        EXPECT_EQ(QueueObject(i)->m_Signals, std::vector<UINT64>{expected});
        EXPECT_EQ(FenceObject(i)->m_EventWaits, std::vector<UINT64>{expected});
        EXPECT_EQ(Manager().QueueOfType(kQueueTypes[i]).GetNextFenceValue(), expected + 1);
    }
}

// This uses GlobalQueueManagerTest because a GPU wait finds the producing queue through
// Graphics::QueueManager.
TEST_F(GlobalQueueManagerTest, GpuWaitsTargetTheProducersFence)
{
    CommandQueue& direct = Manager().GetGraphicsQueue();
    CommandQueue& compute = Manager().GetComputeQueue();
    compute.SignalNextFence();
    const uint64_t lastCompute = compute.SignalNextFence();
    direct.SignalNextFence();

    // WaitOnQueueGpu waits for the last value the other queue signalled. WaitOnFenceGpu picks the
    // fence from the value's type byte, so the 1 passed on compute targets the direct fence.
    direct.WaitOnQueueGpu(compute);
    compute.WaitOnFenceGpu(1);
    direct.WaitOnFenceGpu(lastCompute - 1);

    using Wait = std::pair<ID3D12Fence*, UINT64>;
    EXPECT_EQ(QueueObject(0)->m_GpuWaits,
              (std::vector<Wait>{{FenceObject(1), lastCompute}, {FenceObject(1), lastCompute - 1}}));
    EXPECT_EQ(QueueObject(1)->m_GpuWaits, (std::vector<Wait>{{FenceObject(0), 1}}));
    EXPECT_TRUE(FenceObject(1)->m_EventWaits.empty()) << "GPU waits must not block the CPU";
}

// The process-wide manager shut down and created again on a new device
// counts from each queue's base, as at the first start: what completed on
// the old fences must not pass for done on the new ones.
TEST_F(GlobalQueueManagerTest, ACreateAfterShutdownCountsFromEachQueuesBaseAgain)
{
    for (int i = 0; i < 3; ++i) {
        CommandQueue& queue = Manager().QueueOfType(kQueueTypes[i]);
        queue.SignalNextFence();
        const uint64_t last = queue.SignalNextFence();
        // The last value is completed on the old fence. If completion state survived Shutdown,
        // base + 1 would then read as done after the restart.
        FenceObject(i)->Complete(last);
        ASSERT_TRUE(queue.IsFenceDone(last));
    }
    // Shutdown comes before the device is released. Create then builds new queues and fences,
    // which the new fake device records at indices 0 to 2.
    Manager().Shutdown();
    m_Device->Release();
    m_Device = new fake::Device();
    Manager().Create(m_Device);

    for (int i = 0; i < 3; ++i) {
        const uint64_t base = FenceBaseOf(kQueueTypes[i]);
        CommandQueue& queue = Manager().QueueOfType(kQueueTypes[i]);
        EXPECT_EQ(FenceObject(i)->m_CpuSignals, std::vector<UINT64>{base});
        EXPECT_EQ(queue.GetNextFenceValue(), base + 1) << "queue " << i;
        EXPECT_TRUE(queue.IsFenceDone(base));
        EXPECT_FALSE(queue.IsFenceDone(base + 1)) << "queue " << i << ": completion carried over from the old fence";
        // base + 2 is beyond anything the new fence has reached.
        EXPECT_FALSE(Manager().HasFenceCompleted(base + 2));
        // Counting restarts, so the first signal on the new fence is base + 1 again.
        EXPECT_EQ(queue.SignalNextFence(), base + 1);
        EXPECT_EQ(QueueObject(i)->m_Signals, std::vector<UINT64>{base + 1});
    }
}

TEST_F(QueueManagerTest, QueueAllocatorsRecycleOnceTheirFenceCompletes)
{
    CommandQueue& copy = Manager().GetCopyQueue();
    // The queue's allocators are recycled against the copy fence, because the returned value comes
    // from this queue.
    ID3D12CommandAllocator* first = copy.AcquireAllocator();
    const uint64_t fence = copy.SignalNextFence();
    copy.ReturnAllocator(fence, first);

    ID3D12CommandAllocator* second = copy.AcquireAllocator();
    EXPECT_NE(second, first) << "the fence has not completed yet";

    FenceObject(2)->Complete(fence);
    // Completing the returned value makes that allocator reusable on the next acquire.
    EXPECT_EQ(copy.AcquireAllocator(), first);
    // The queue creates its allocators with its own list type.
    EXPECT_EQ(m_Device->m_Allocators[0]->m_Type, D3D12_COMMAND_LIST_TYPE_COPY);
}

TEST(CommandListManagerLifetime, ShutdownReleasesEverythingAndRunsOnce)
{
    auto* device = new fake::Device();
    {
        CommandListManager manager;
        manager.Create(device);
        manager.GetGraphicsQueue().AcquireAllocator();
        manager.GetComputeQueue().AcquireAllocator();
        manager.Shutdown();
        // After Shutdown the queue reports not ready and only the device is alive. The second
        // Shutdown must do nothing.
        EXPECT_FALSE(manager.GetGraphicsQueue().IsReady());
        EXPECT_EQ(fake::LiveObjects, 1);
        manager.Shutdown();
    }
    {
        // A manager destroyed while live releases the same way.
        CommandListManager manager;
        manager.Create(device);
        manager.GetCopyQueue().AcquireAllocator();
    }
    // Destruction without an explicit Shutdown must release the queues, fences and allocator just
    // the same.
    EXPECT_EQ(fake::LiveObjects, 1);
    device->Release();
    EXPECT_EQ(fake::LiveObjects, 0);
}

} // namespace
