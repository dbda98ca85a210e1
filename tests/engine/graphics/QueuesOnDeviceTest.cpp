// The queues over the real device (lavapipe through the WARP fallback):
// submissions complete, fences report it, allocators come back, and the
// queues wait for each other.
#include <gtest/gtest.h>

#include <d3d12.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/Graphics.h"

using Microsoft::WRL::ComPtr;

namespace {

class QueuesOnDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ComPtr<IDXGIFactory4> factory;
        // Device creation runs against the real DXGI factory, so this suite needs a working
        // adapter or the WARP fallback.
        ASSERT_TRUE(SUCCEEDED(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory))));
        // Standard output is captured and then dropped, so the device-selection messages from
        // CreateDevice do not reach the test log.
        testing::internal::CaptureStdout();
        Graphics::Device = Graphics::CreateDevice(factory.Get());
        testing::internal::GetCapturedStdout();
        // If no device comes back, the test stops here, before any queue is created.
        ASSERT_NE(Graphics::Device, nullptr);
        Graphics::QueueManager.Create(Graphics::Device);
    }
    // Graphics::Shutdown runs after every test, so each test starts with a newly created device
    // and set of queues.
    void TearDown() override { Graphics::Shutdown(); }
};

TEST_F(QueuesOnDeviceTest, SubmissionsCompleteAndAllocatorsAreReused)
{
    CommandListManager& manager = Graphics::QueueManager;
    CommandQueue& direct = manager.GetGraphicsQueue();

    ID3D12GraphicsCommandList* list = nullptr;
    ID3D12CommandAllocator* allocator = nullptr;
    manager.CreateCommandList(D3D12_COMMAND_LIST_TYPE_DIRECT, &list, &allocator);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(allocator, nullptr);

    const uint64_t first = direct.ExecuteCommandList(list);
    // The fence value must carry the type of its queue, which FenceTypeOf reads back out.
    EXPECT_EQ(FenceTypeOf(first), D3D12_COMMAND_LIST_TYPE_DIRECT);
    // The allocator is handed back tagged with its fence, so it can only be reused once that fence
    // has completed.
    direct.ReturnAllocator(first, allocator);
    manager.WaitForFence(first);
    EXPECT_TRUE(manager.HasFenceCompleted(first));

    // Its fence has completed: the same allocator comes back, reset.
    ID3D12CommandAllocator* again = direct.AcquireAllocator();
    EXPECT_EQ(again, allocator);
    list->Reset(again, nullptr);
    const uint64_t second = direct.ExecuteCommandList(list);
    // Back-to-back submissions on one queue raise its fence by exactly one.
    EXPECT_EQ(second, first + 1);
    direct.ReturnAllocator(second, again);
    manager.WaitForFence(second);
    EXPECT_TRUE(direct.IsFenceDone(second));

    list->Release();
}

TEST_F(QueuesOnDeviceTest, QueuesWaitForEachOtherAndIdleTogether)
{
    CommandListManager& manager = Graphics::QueueManager;
    CommandQueue& direct = manager.GetGraphicsQueue();
    CommandQueue& compute = manager.GetComputeQueue();
    CommandQueue& copy = manager.GetCopyQueue();

    // This builds a GPU-side chain from compute to direct to copy. Waiting on the copy fence alone
    // must therefore leave the two earlier fences completed as well.
    const uint64_t computeDone = compute.SignalNextFence();
    direct.WaitOnQueueGpu(compute);
    const uint64_t directDone = direct.SignalNextFence();
    copy.WaitOnFenceGpu(directDone);
    const uint64_t copyDone = copy.SignalNextFence();

    manager.WaitForFence(copyDone);
    EXPECT_TRUE(manager.HasFenceCompleted(directDone)) << "copy waited for direct";
    EXPECT_TRUE(manager.HasFenceCompleted(computeDone)) << "direct waited for compute";

    manager.WaitForAllQueues();
    // GetNextFenceValue() - 1 is the last value each queue signalled, so after WaitForAllQueues it
    // must read as done.
    for (CommandQueue* queue : {&direct, &compute, &copy})
        EXPECT_TRUE(queue->IsFenceDone(queue->GetNextFenceValue() - 1));
}

} // namespace
