// Command allocators are reused first-in first-out once their fence value
// has completed, and new ones are named by their number in the pool.
#include <gtest/gtest.h>

#include "FakeD3D12.h"
#include "engine/graphics/CommandListManager.h"

namespace {

// Each test gets a compute-type pool on a fresh fake device. TearDown shuts the pool down before
// releasing the device, then expects no fake object to be left.
class AllocatorPoolTest : public ::testing::Test {
protected:
    void SetUp() override { m_Pool.Create(m_Device); }
    void TearDown() override
    {
        m_Pool.Shutdown();
        m_Device->Release();
        EXPECT_EQ(fake::LiveObjects, 0);
    }

    static fake::CommandAllocator* AsFake(ID3D12CommandAllocator* allocator)
    {
        return static_cast<fake::CommandAllocator*>(allocator);
    }

    fake::Device* m_Device = new fake::Device();
    // The pool's list type is the type every allocator it creates must have.
    CommandAllocatorPool m_Pool{D3D12_COMMAND_LIST_TYPE_COMPUTE};
};

TEST_F(AllocatorPoolTest, NewAllocatorsAreNumberedInCreationOrder)
{
    // With nothing returned yet, every acquire creates a new allocator, named by how many the pool
    // held at that moment.
    ID3D12CommandAllocator* a = m_Pool.AcquireAllocator(0);
    ID3D12CommandAllocator* b = m_Pool.AcquireAllocator(0);
    EXPECT_NE(a, b);
    EXPECT_EQ(AsFake(a)->m_Name, L"CommandAllocator 0");
    EXPECT_EQ(AsFake(b)->m_Name, L"CommandAllocator 1");
    EXPECT_EQ(AsFake(a)->m_Type, D3D12_COMMAND_LIST_TYPE_COMPUTE);
    EXPECT_EQ(AsFake(a)->m_Resets, 0);
    EXPECT_EQ(m_Pool.Size(), 2u);
}

TEST_F(AllocatorPoolTest, OnlyTheFrontEntryIsConsidered)
{
    ID3D12CommandAllocator* a = m_Pool.AcquireAllocator(0);
    ID3D12CommandAllocator* b = m_Pool.AcquireAllocator(0);
    // Returns are queued in call order, here with their fence values out of order.
    m_Pool.ReturnAllocator(5, a);
    m_Pool.ReturnAllocator(3, b);

    // b's value 3 is complete, but a (5) is in front and is not.
    ID3D12CommandAllocator* c = m_Pool.AcquireAllocator(4);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(AsFake(c)->m_Name, L"CommandAllocator 2");

    // Once 5 is complete, a comes back from the front and is Reset before reuse. b (3) is then at
    // the front and is reusable as well.
    EXPECT_EQ(m_Pool.AcquireAllocator(5), a);
    EXPECT_EQ(AsFake(a)->m_Resets, 1);
    EXPECT_EQ(m_Pool.AcquireAllocator(5), b);
    EXPECT_EQ(AsFake(b)->m_Resets, 1);

    // The return queue is empty now, so a fourth allocator is created, numbered 3.
    ID3D12CommandAllocator* d = m_Pool.AcquireAllocator(100);
    EXPECT_EQ(AsFake(d)->m_Name, L"CommandAllocator 3");
    EXPECT_EQ(m_Pool.Size(), 4u);
}

TEST_F(AllocatorPoolTest, ValueEqualToCompletedIsReusable)
{
    ID3D12CommandAllocator* a = m_Pool.AcquireAllocator(0);
    // A value in the compute range, like one a queue of this pool's type would produce.
    const uint64_t fence = FenceBaseOf(D3D12_COMMAND_LIST_TYPE_COMPUTE) + 7;
    m_Pool.ReturnAllocator(fence, a);
    // At fence - 1 the returned value has not been reached, so a new allocator is made. At exactly
    // the value, a is handed back.
    EXPECT_NE(m_Pool.AcquireAllocator(fence - 1), a);
    EXPECT_EQ(m_Pool.AcquireAllocator(fence), a);
}

TEST_F(AllocatorPoolTest, ShutdownReleasesEveryAllocatorAndForgetsReturns)
{
    ID3D12CommandAllocator* a = m_Pool.AcquireAllocator(0);
    m_Pool.AcquireAllocator(0);
    m_Pool.ReturnAllocator(1, a);
    // Shutdown releases both allocators and drops the pending return, leaving only the device
    // alive. Numbering then restarts at 0.
    m_Pool.Shutdown();
    EXPECT_EQ(m_Pool.Size(), 0u);
    EXPECT_EQ(fake::LiveObjects, 1);

    ID3D12CommandAllocator* fresh = m_Pool.AcquireAllocator(10);
    EXPECT_EQ(AsFake(fresh)->m_Name, L"CommandAllocator 0");
}

} // namespace
