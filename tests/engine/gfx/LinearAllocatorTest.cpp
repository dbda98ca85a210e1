// Bump allocation in linear-allocator pages, large pages, and page recycling
// by fence value, on a recording device.
#include <gtest/gtest.h>

#include "GfxTestFixture.h"
#include "engine/graphics/LinearAllocator.h"

namespace {

using fake::Resource;

// Pages of kCpuWritable are 2 * kMiB wide (0x200000 in PagesAreCommittedBuffersOfTheirKind), so
// requests below, at and above that size are written as multiples of this constant.
constexpr uint64_t kMiB = 1024 * 1024;

class LinearAllocatorTest : public GfxTest {
protected:
    // Casts the page's resource back to the recording fake so a test can read what the device saw;
    // this holds because every resource here comes from the fixture's fake::Device.
    static Resource& ResourceOf(const LinearAllocationPage* page)
    {
        return *static_cast<Resource*>(page->GetResource());
    }
};

TEST_F(LinearAllocatorTest, ConsecutiveAllocationsShareAPage)
{
    LinearAllocator allocator(kCpuWritable);
    // A 64-byte request aligned to 256 is rounded up to 256 bytes, so the second request lands at
    // 256 and the running offset ends at 512.
    const LinearAllocation first = allocator.Allocate(64, 256);
    const LinearAllocation second = allocator.Allocate(64, 256);

    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(first.size, 256u);
    EXPECT_EQ(second.offset, 256u);
    EXPECT_EQ(second.page, first.page);
    EXPECT_EQ(second.cpuAddress, static_cast<uint8_t*>(first.page->m_CpuAddress) + 256);
    EXPECT_EQ(second.gpuAddress, ResourceOf(first.page).m_GpuAddress + 256);
    // The page keeps its own address; the inherited one stays 0.
    EXPECT_EQ(first.page->GetGpuVirtualAddress(), 0u);
    EXPECT_EQ(allocator.GetOffset(), 512u);
    // Every test ends by handing its pages back under a direct-queue fence that was signalled but
    // never reached, so the pools own them when the fixture's TearDown shuts down and expects no
    // fake object left alive.
    allocator.RecycleRetiredPages(SignalDirect());
}

TEST_F(LinearAllocatorTest, OffsetsFollowEachAlignment)
{
    struct Step {
        uint64_t size, alignment, offset, alignedSize;
    };
    // Each step rounds the running offset up to its alignment and the size up to a multiple of it:
    // 1/16 gives 0 and 16, 100/256 moves 16 to 256, 512/512 moves 512 to 512, 1/4 lands at 1024
    // with size 4, and 3/256 moves 1028 up to 1280.
    const Step steps[] = {{1, 16, 0, 16}, {100, 256, 256, 256}, {512, 512, 512, 512}, {1, 4, 1024, 4},
                          {3, 256, 1280, 256}};
    LinearAllocator allocator(kCpuWritable);
    for (const Step& step : steps) {
        const LinearAllocation allocation = allocator.Allocate(step.size, step.alignment);
        EXPECT_EQ(allocation.offset, step.offset) << step.size << "/" << step.alignment;
        EXPECT_EQ(allocation.size, step.alignedSize) << step.size << "/" << step.alignment;
    }
    allocator.RecycleRetiredPages(SignalDirect());
}

TEST_F(LinearAllocatorTest, AFullPageIsRetiredAndTheNextStartsAtZero)
{
    LinearAllocator allocator(kCpuWritable);
    // 2 MiB - 200 is already a multiple of 8, so the offset stops there; rounding it up to 256
    // gives exactly 2 MiB, which leaves no room for the next request, so the page is retired and a
    // second page comes from the pool.
    const LinearAllocation filler = allocator.Allocate(2 * kMiB - 200, 8);
    const LinearAllocation next = allocator.Allocate(100, 256);
    EXPECT_NE(next.page, filler.page);
    EXPECT_EQ(next.offset, 0u);
    EXPECT_EQ(allocator.RetiredPageCount(), 1u);
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PageCount(), 2u);
    allocator.RecycleRetiredPages(SignalDirect());
}

TEST_F(LinearAllocatorTest, AWholePageRequestTakesAFreshPageUnlessTheCurrentIsEmpty)
{
    LinearAllocator allocator(kCpuWritable);
    // A request exactly one page wide fits an empty page and so is not counted as large. The later
    // small allocation then needs a fresh page, and so does the second whole-page request, because
    // the current page is no longer empty.
    const LinearAllocation whole = allocator.Allocate(2 * kMiB, 256);
    EXPECT_EQ(whole.offset, 0u);
    EXPECT_EQ(allocator.LargePageCount(), 0u);
    const LinearAllocation small = allocator.Allocate(16, 16);
    const LinearAllocation again = allocator.Allocate(2 * kMiB, 256);
    EXPECT_NE(small.page, whole.page);
    EXPECT_NE(again.page, small.page);
    EXPECT_EQ(again.offset, 0u);
    allocator.RecycleRetiredPages(SignalDirect());
}

TEST_F(LinearAllocatorTest, LargeRequestsGetTheirOwnPageAndLeaveTheCurrentOne)
{
    LinearAllocator allocator(kCpuWritable);
    const LinearAllocation small = allocator.Allocate(64, 256);
    // 3 MiB is wider than a page, so it gets a dedicated buffer of exactly that width, while the
    // current page and its offset of 256 stay as they were.
    const LinearAllocation large = allocator.Allocate(3 * kMiB, 256);

    EXPECT_EQ(large.offset, 0u);
    EXPECT_EQ(large.size, 3 * kMiB);
    EXPECT_NE(large.page, small.page);
    EXPECT_EQ(ResourceOf(large.page).m_Desc.Width, 3 * kMiB);
    EXPECT_EQ(large.cpuAddress, large.page->m_CpuAddress);
    EXPECT_EQ(allocator.GetCurrentPage(), small.page);
    EXPECT_EQ(allocator.GetOffset(), 256u);
    EXPECT_EQ(allocator.Allocate(64, 256).offset, 256u);
    // Large pages are not pooled.
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PageCount(), 1u);
    allocator.RecycleRetiredPages(SignalDirect());
}

TEST_F(LinearAllocatorTest, PagesAreCommittedBuffersOfTheirKind)
{
    struct Case {
        LinearAllocatorType kind;
        D3D12_HEAP_TYPE heap;
        D3D12_RESOURCE_FLAGS flags;
        D3D12_RESOURCE_STATES state;
        uint64_t width;
    };
    // Upload pages are 0x200000 bytes (2 MiB) and start in GENERIC_READ; GPU-exclusive pages are
    // 0x10000 bytes in the default heap, allow unordered access and start in that state.
    const Case cases[] = {
        {kCpuWritable, D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_GENERIC_READ, 0x200000},
        {kGpuExclusive, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
         D3D12_RESOURCE_STATE_UNORDERED_ACCESS, 0x10000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinearAllocator::PoolOf(c.kind).GetKind(), c.kind);
        LinearAllocator allocator(c.kind);
        EXPECT_EQ(allocator.GetPageSize(), c.width);
        const LinearAllocation allocation = allocator.Allocate(16, 16);
        const Resource& page = ResourceOf(allocation.page);
        EXPECT_EQ(page.m_Name, L"LinearAllocator Page");
        EXPECT_EQ(page.m_Heap.Type, c.heap);
        EXPECT_EQ(page.m_Heap.CreationNodeMask, 1u);
        EXPECT_EQ(page.m_Heap.VisibleNodeMask, 1u);
        EXPECT_EQ(page.m_Desc.Dimension, D3D12_RESOURCE_DIMENSION_BUFFER);
        EXPECT_EQ(page.m_Desc.Width, c.width);
        EXPECT_EQ(page.m_Desc.Layout, D3D12_TEXTURE_LAYOUT_ROW_MAJOR);
        EXPECT_EQ(page.m_Desc.Flags, c.flags);
        EXPECT_EQ(page.m_InitialState, c.state);
        EXPECT_EQ(allocation.page->GetUsageState(), c.state);
        EXPECT_EQ(allocation.gpuAddress, page.m_GpuAddress);
        // GPU-only memory cannot be mapped.
        EXPECT_EQ(allocation.page->IsMapped(), c.kind == kCpuWritable);
        // Handing the page back inside the loop returns each kind to its own pool before the next
        // case.
        allocator.RecycleRetiredPages(SignalDirect());
    }
}

TEST_F(LinearAllocatorTest, PagesAreReusedOnlyOnceTheirFenceHasCompletedOldestFirst)
{
    LinearAllocator first(kCpuWritable);
    LinearAllocationPage* firstPage = first.Allocate(16).page;
    const uint64_t firstFence = SignalDirect();
    first.RecycleRetiredPages(firstFence);
    // Recycling hands the current page back, so the allocator has none until it allocates again.
    EXPECT_EQ(first.GetCurrentPage(), nullptr);

    LinearAllocator second(kCpuWritable);
    LinearAllocationPage* secondPage = second.Allocate(16).page;
    EXPECT_NE(secondPage, firstPage);
    // A compute-queue fence retires the second page, and the fixture's FenceOf maps this value to
    // the compute fence.
    const uint64_t computeFence = Graphics::QueueManager.GetComputeQueue().SignalNextFence();
    second.RecycleRetiredPages(computeFence);

    // Only the direct fence is reached, so the third allocator reuses the first page. The fourth
    // cannot take the second page, so the pool creates a third page.
    Complete(firstFence);
    LinearAllocator third(kCpuWritable);
    EXPECT_EQ(third.Allocate(16).page, firstPage);
    LinearAllocator fourth(kCpuWritable);
    EXPECT_NE(fourth.Allocate(16).page, secondPage); // compute has not got there
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PageCount(), 3u);

    Complete(computeFence);
    LinearAllocator fifth(kCpuWritable);
    EXPECT_EQ(fifth.Allocate(16).page, secondPage);

    // All three live allocators return their pages under one direct fence.
    const uint64_t last = SignalDirect();
    for (LinearAllocator* allocator : {&third, &fourth, &fifth})
        allocator->RecycleRetiredPages(last);
}

TEST_F(LinearAllocatorTest, LargePagesAreUnmappedAndDestroyedOnceTheirFenceCompletes)
{
    LinearAllocator allocator(kCpuWritable);
    LinearAllocationPage* large = allocator.Allocate(3 * kMiB).page;
    Resource& resource = ResourceOf(large);
    // This extra reference keeps the fake resource observable after the pool lets go of it; the
    // Release at the end balances it.
    resource.AddRef();
    const int liveBefore = fake::LiveObjects;

    const uint64_t fence = SignalDirect();
    // Retiring a large page unmaps it and moves it from the allocator to the pool's pending list.
    allocator.RecycleRetiredPages(fence);
    EXPECT_EQ(allocator.GetCurrentPage(), nullptr);
    EXPECT_EQ(allocator.LargePageCount(), 0u);
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PendingLargePageCount(), 1u);
    EXPECT_EQ(resource.m_MapCount, 0);

    // Not complete yet: a later release keeps it.
    allocator.RecycleRetiredPages(SignalDirect());
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PendingLargePageCount(), 1u);
    // A reference count of two means the pool's reference plus the test's own.
    EXPECT_EQ(resource.m_RefCount, 2u);

    Complete(fence);
    // After its fence completes, the next recycle call destroys the pending page, leaving only the
    // test's reference, so the live-object count is unchanged.
    allocator.RecycleRetiredPages(SignalDirect());
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PendingLargePageCount(), 0u);
    EXPECT_EQ(resource.m_RefCount, 1u);
    EXPECT_EQ(fake::LiveObjects, liveBefore);
    resource.Release();
}

TEST_F(LinearAllocatorTest, ARefusedPageGivesAnEmptyAllocationAndIsReported)
{
    // Committed-resource creation now fails, so both the regular and the large request come back
    // zeroed, and each logs its byte size: 2097152 for a page and 3145728 for 3 MiB.
    m_Device->Refuse(fake::Creation::CommittedResource);
    LinearAllocator allocator(kCpuWritable);
    testing::internal::CaptureStderr();
    const LinearAllocation regular = allocator.Allocate(64, 256);
    const LinearAllocation large = allocator.Allocate(3 * kMiB, 256);
    const std::string errors = testing::internal::GetCapturedStderr();

    for (const LinearAllocation& empty : {regular, large}) {
        EXPECT_EQ(empty.page, nullptr);
        EXPECT_EQ(empty.cpuAddress, nullptr);
        EXPECT_EQ(empty.gpuAddress, 0u);
        EXPECT_EQ(empty.size, 0u);
    }
    EXPECT_NE(errors.find("LinearAllocator page of 2097152 bytes could not be created"), std::string::npos) << errors;
    EXPECT_NE(errors.find("LinearAllocator page of 3145728 bytes could not be created"), std::string::npos) << errors;
    EXPECT_EQ(allocator.GetCurrentPage(), nullptr);
    EXPECT_EQ(allocator.LargePageCount(), 0u);
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PageCount(), 0u);
    allocator.RecycleRetiredPages(SignalDirect());
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PendingLargePageCount(), 0u);

    // Once the device gives pages again, allocation starts a page as usual.
    m_Device->m_CreationResult = nullptr;
    const LinearAllocation next = allocator.Allocate(64, 256);
    ASSERT_NE(next.page, nullptr);
    EXPECT_EQ(next.offset, 0u);
    EXPECT_NE(next.cpuAddress, nullptr);
    allocator.RecycleRetiredPages(SignalDirect());
}

TEST_F(LinearAllocatorTest, DestroyReleasesEveryPage)
{
    LinearAllocator allocator(kCpuWritable);
    allocator.Allocate(2 * kMiB);
    allocator.Allocate(2 * kMiB);
    // The second 2 MiB request takes a fresh page because the first is full, and the 5 MiB request
    // becomes a large page.
    allocator.Allocate(5 * kMiB);
    allocator.RecycleRetiredPages(SignalDirect());
    // DestroyAll empties the pool and its pending list even though the recycle fence was never
    // reached.
    LinearAllocator::DestroyAll();
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PageCount(), 0u);
    EXPECT_EQ(LinearAllocator::PoolOf(kCpuWritable).PendingLargePageCount(), 0u);
}

} // namespace
