// Staging and committing descriptor tables, the shader-visible heap pool and
// the CPU descriptor allocators, on a recording device.
#include <gtest/gtest.h>

#include <vector>

#include "GfxTestFixture.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/TransientDescriptorHeap.h"

namespace {

using fake::CommandList;
using fake::DescriptorCopy;

// Slot spacing for CBV/SRV/UAV descriptors is taken from the fake device's table, so every handle
// computed below steps the same way the device does.
constexpr UINT kViewIncrement = fake::Device::kIncrements[D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV];
constexpr D3D12_DESCRIPTOR_HEAP_TYPE kViews = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;

// CPU views made outside any heap of the test, told apart by their value.
D3D12_CPU_DESCRIPTOR_HANDLE View(SIZE_T id) { return {0xA0000000 + id * kViewIncrement}; }

// Builds count consecutive views starting at id first; for example, Views(10, 3) gives View(10),
// View(11) and View(12), each one increment apart.
std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> Views(SIZE_T first, SIZE_T count)
{
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> views;
    for (SIZE_T i = 0; i < count; ++i)
        views.push_back(View(first + i));
    return views;
}

// Each test gets a fresh transient heap for CBV/SRV/UAV views and a direct command list. Commits
// record their binds on that list and their copies on the fixture's device.
class DescriptorTablesTest : public GfxTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so whatever GfxTest prepares exists before the heap is built.
        GfxTest::SetUp();
        m_Heap = std::make_unique<TransientDescriptorHeap>(nullptr, kViews);
        m_List = new CommandList(D3D12_COMMAND_LIST_TYPE_DIRECT, nullptr);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of setup: the heap goes first, then the list, then
        // the base fixture.
        m_Heap.reset();
        // The list came from new and is held by a raw pointer, so it is released through its COM
        // count rather than deleted.
        m_List->Release();
        GfxTest::TearDown();
    }

    // Lays out the graphics tables: one entry per root index, 0 = no table.
    void Layout(std::vector<uint32_t> sizes)
    {
        // Root indices not listed keep a count of 0 and no bit; for example, {0, 4, 0, 8} gives
        // counts 0, 4, 0, 8 and bitmap 0b1010.
        uint32_t counts[StagedDescriptorTables::kMaxTables] = {};
        uint32_t bitmap = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            counts[i] = sizes[i];
            if (sizes[i] != 0)
                bitmap |= 1u << i;
        }
        Tables().LayoutForRootSignature(kViews, bitmap, 0, counts);
    }
    StagedDescriptorTables& Tables() { return m_Heap->GraphicsTables(); }
    void Stage(uint32_t root, uint32_t offset, const std::vector<D3D12_CPU_DESCRIPTOR_HANDLE>& views)
    {
        Tables().Stage(root, offset, static_cast<uint32_t>(views.size()), views.data());
    }
    void Commit() { m_Heap->CommitGraphicsTables(m_List); }

    fake::DescriptorHeap& CurrentHeap()
    {
        // Only valid once a copy or commit has taken a heap; with no heap, this dereferences a
        // null pointer.
        return *static_cast<fake::DescriptorHeap*>(m_Heap->GetCurrentHeapIfAny());
    }
    // The CPU handle of slot i of the current shader-visible heap.
    SIZE_T Slot(uint32_t i) { return CurrentHeap().m_CpuStart + i * kViewIncrement; }
    // Steps the same way from the heap's GPU start; the tests use it to check the handles passed
    // to SetGraphicsRootDescriptorTable.
    uint64_t GpuSlot(uint32_t i) { return CurrentHeap().m_GpuStart + i * kViewIncrement; }

    std::unique_ptr<TransientDescriptorHeap> m_Heap;
    CommandList* m_List = nullptr;
};

TEST_F(DescriptorTablesTest, GapsAreReservedButNotCopied)
{
    Layout({4});
    Stage(0, 0, {View(1)});
    Stage(0, 2, {View(3)});
    Commit();

    // Space runs only up to the highest staged slot: slot 2 is the last, so 2 + 1 = 3 slots are
    // used, not the table's 4.
    EXPECT_EQ(m_Heap->GetOffset(), 3u);
    ASSERT_EQ(m_Device->m_Copies.size(), 1u);
    const DescriptorCopy& copy = m_Device->m_Copies[0];
    // One CopyDescriptors call carries both one-slot ranges; the unstaged slot 1 splits them into
    // two destination ranges.
    EXPECT_EQ(copy.destRanges, (std::vector<std::pair<SIZE_T, UINT>>{{Slot(0), 1}, {Slot(2), 1}}));
    EXPECT_EQ(copy.sourceRanges, (std::vector<std::pair<SIZE_T, UINT>>{{View(1).ptr, 1}, {View(3).ptr, 1}}));
    EXPECT_EQ(m_Device->ViewIn(Slot(0)), View(1).ptr);
    EXPECT_EQ(m_Device->ViewIn(Slot(2)), View(3).ptr);
    EXPECT_FALSE(m_Device->HoldsView(Slot(1)));

    const auto tables = m_List->Find("SetGraphicsRootDescriptorTable");
    ASSERT_EQ(tables.size(), 1u);
    // The table binds at root 0 with the GPU handle of its first slot, and committing clears its
    // stale bit.
    EXPECT_EQ(tables[0].args, (std::vector<uint64_t>{0, GpuSlot(0)}));
    EXPECT_EQ(Tables().GetStaleBitmap(), 0u);
}

TEST_F(DescriptorTablesTest, StaleTablesAreLaidOutInRootOrderUpToTheirHighestSlot)
{
    Layout({0, 4, 0, 8});
    Stage(3, 0, Views(10, 3));
    Stage(1, 1, {View(20)});
    // The cached total counts whole tables, 4 + 8 = 12. The staged size counts each table only up
    // to its highest staged slot: table 1 needs 2 slots and table 3 needs 3, so 5.
    EXPECT_EQ(Tables().GetCachedTotal(), 12u);
    EXPECT_EQ(Tables().ComputeStagedSize(), 5u);
    Commit();

    const auto tables = m_List->Find("SetGraphicsRootDescriptorTable");
    ASSERT_EQ(tables.size(), 2u);
    // Tables are placed in root order, not staging order: table 1 takes heap slots 0..1 and table
    // 3 starts at slot 2.
    EXPECT_EQ(tables[0].args, (std::vector<uint64_t>{1, GpuSlot(0)}));
    EXPECT_EQ(tables[1].args, (std::vector<uint64_t>{3, GpuSlot(2)}));
    EXPECT_EQ(m_Device->ViewIn(Slot(1)), View(20).ptr);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_Device->ViewIn(Slot(2 + i)), View(10 + i).ptr);
    EXPECT_EQ(m_Heap->GetOffset(), 5u);

    // Nothing stale: the next commit copies and binds nothing.
    Commit();
    EXPECT_EQ(m_List->Find("SetGraphicsRootDescriptorTable").size(), 2u);
    EXPECT_EQ(m_Heap->GetOffset(), 5u);
}

TEST_F(DescriptorTablesTest, TheLastStagedHandleWins)
{
    Layout({2});
    Stage(0, 0, {View(1)});
    Stage(0, 0, {View(2)});
    Commit();

    ASSERT_EQ(m_Device->m_Copies.size(), 1u);
    // Restaging slot 0 replaces the handle, so only one source reaches the copy.
    EXPECT_EQ(m_Device->m_Copies[0].sourceRanges.size(), 1u);
    EXPECT_EQ(m_Device->ViewIn(Slot(0)), View(2).ptr);
}

TEST_F(DescriptorTablesTest, ARunOfSixteenAfterOnePendingSourceFlushesFirst)
{
    Layout({1, 16});
    Stage(0, 0, {View(100)});
    Stage(1, 0, Views(0, 16));
    Commit();

    // The single pending source goes out in its own call before the run of 16, which is copied as
    // one 16-slot destination range starting at slot 1.
    ASSERT_EQ(m_Device->m_Copies.size(), 2u);
    EXPECT_EQ(m_Device->m_Copies[0].sourceRanges.size(), 1u);
    EXPECT_EQ(m_Device->m_Copies[1].sourceRanges.size(), 16u);
    EXPECT_EQ(m_Device->m_Copies[1].destRanges, (std::vector<std::pair<SIZE_T, UINT>>{{Slot(1), 16}}));
    EXPECT_EQ(m_Device->ViewIn(Slot(0)), View(100).ptr);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(m_Device->ViewIn(Slot(1 + i)), View(i).ptr);
}

TEST_F(DescriptorTablesTest, RunsLongerThanABatchAreSplit)
{
    Layout({32});
    Stage(0, 0, Views(0, 32));
    Commit();

    // Each call carries at most kCopyBatchSize sources, yet all 32 views still land in order.
    for (const DescriptorCopy& copy : m_Device->m_Copies)
        EXPECT_LE(copy.sourceRanges.size(), StagedDescriptorTables::kCopyBatchSize);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(m_Device->ViewIn(Slot(i)), View(i).ptr);
    EXPECT_EQ(m_Heap->GetOffset(), 32u);
}

TEST_F(DescriptorTablesTest, StagingStaysInsideItsTable)
{
    Layout({4, 4});
    Stage(1, 0, {View(50)});
    Stage(0, 2, Views(0, 5)); // slots 2..6 of a 4-slot table
    Stage(0, 7, {View(60)});  // past the end
    Stage(2, 0, {View(70)});  // not a table
    Stage(16, 0, {View(80)}); // past the root signature
    // Only the two in-range stagings, for tables 0 and 1, mark tables stale; the rejected ones
    // leave no bit.
    EXPECT_EQ(Tables().GetStaleBitmap(), 0b11u);
    Commit();

    // Table 0 is clipped to slots 2 and 3, so it needs 3 + 1 = 4 slots, and table 1 needs 1. That
    // makes 5 in all, with table 1 at heap slot 4.
    EXPECT_EQ(m_Heap->GetOffset(), 5u);
    EXPECT_FALSE(m_Device->HoldsView(Slot(0)));
    EXPECT_EQ(m_Device->ViewIn(Slot(2)), View(0).ptr);
    EXPECT_EQ(m_Device->ViewIn(Slot(3)), View(1).ptr);
    // Table 1 still holds its own handle.
    EXPECT_EQ(m_Device->ViewIn(Slot(4)), View(50).ptr);
}

TEST_F(DescriptorTablesTest, TableSizesAreCappedByTheHandleCache)
{
    Layout({200, 100, 50});
    // The 350 handles requested are capped at kHandleCacheSize, which tables 0 and 1 use up
    // between them; slot 31 of table 1 still fits.
    EXPECT_EQ(Tables().GetCachedTotal(), StagedDescriptorTables::kHandleCacheSize);
    Stage(1, 31, {View(1)});
    Stage(2, 0, {View(2)}); // no room left for this table
    EXPECT_EQ(Tables().GetStaleBitmap(), 0b010u);
}

TEST_F(DescriptorTablesTest, CopyOneDescriptorMovesThroughTheHeapAndOverflowsIntoANewOne)
{
    // Single copies hand out consecutive slots of the current heap, starting at slot 0.
    const D3D12_GPU_DESCRIPTOR_HANDLE first = m_Heap->CopyOneDescriptor(View(1));
    ID3D12DescriptorHeap* firstHeap = m_Heap->GetCurrentHeapIfAny();
    EXPECT_EQ(first.ptr, GpuSlot(0));
    EXPECT_EQ(m_Heap->CopyOneDescriptor(View(2)).ptr, GpuSlot(1));
    EXPECT_EQ(m_Device->ViewIn(Slot(1)), View(2).ptr);

    // Fills the rest of the heap; after exactly kDescriptorsPerHeap copies the heap is full but
    // still current.
    for (uint32_t i = 2; i < DescriptorHeapPool::kDescriptorsPerHeap; ++i)
        m_Heap->CopyOneDescriptor(View(i));
    EXPECT_EQ(m_Heap->GetCurrentHeapIfAny(), firstHeap);

    // One copy past full switches to a new heap and returns its slot 0. GpuSlot now reads the new
    // heap's start, and the full heap counts as retired.
    const D3D12_GPU_DESCRIPTOR_HANDLE overflow = m_Heap->CopyOneDescriptor(View(9));
    EXPECT_NE(m_Heap->GetCurrentHeapIfAny(), firstHeap);
    EXPECT_EQ(overflow.ptr, GpuSlot(0));
    EXPECT_EQ(m_Heap->RetiredHeapCount(), 1u);
}

TEST_F(DescriptorTablesTest, RecyclingAHeapThatAllocatedNothingKeepsIt)
{
    Layout({2});
    // Stages a zero-length range with no handles; the commit still takes a heap but uses none of
    // it.
    Tables().Stage(0, 0, 0, nullptr);
    Commit();
    ID3D12DescriptorHeap* heap = m_Heap->GetCurrentHeapIfAny();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(m_Heap->GetOffset(), 0u);

    const uint64_t fence = SignalDirect();
    // A heap that handed out no slots stays current instead of being retired.
    m_Heap->RecycleRetiredHeaps(fence);
    EXPECT_EQ(m_Heap->GetCurrentHeapIfAny(), heap);
    EXPECT_EQ(m_Heap->RetiredHeapCount(), 0u);

    // Nothing went back to the pool: another recorder gets a new heap.
    Complete(fence);
    // Even with the fence complete, this new recorder gets a second heap, which shows the kept
    // heap was never returned to the pool.
    TransientDescriptorHeap other(nullptr, kViews);
    other.CopyOneDescriptor(View(1));
    EXPECT_NE(other.GetCurrentHeapIfAny(), heap);
    EXPECT_EQ(DescriptorHeapPool::HeapCount(kViews), 2u);
}

TEST_F(DescriptorTablesTest, RecyclingClearsTheLayout)
{
    Layout({4});
    Stage(0, 0, {View(1)});
    Commit();
    // Recycling after a commit that used a slot retires the heap and resets the table layout, so
    // the tables read as empty afterward.
    m_Heap->RecycleRetiredHeaps(SignalDirect());
    EXPECT_EQ(Tables().GetRootTableBitmap(), 0u);
    EXPECT_EQ(Tables().GetCachedTotal(), 0u);
    EXPECT_EQ(m_Heap->GetCurrentHeapIfAny(), nullptr);
}

TEST_F(DescriptorTablesTest, ARefusedHeapIsReportedAndTheTablesWaitForTheNextCommit)
{
    // With heap creation refused, both the commit and the single copy fail; the error goes to
    // stderr and the copy returns kUnsetDescriptorHandle.
    m_Device->Refuse(fake::Creation::DescriptorHeap);
    Layout({2});
    Stage(0, 1, {View(7)});
    // The capture wraps both calls, so errors from either one are checked.
    testing::internal::CaptureStderr();
    Commit();
    const D3D12_GPU_DESCRIPTOR_HANDLE copied = m_Heap->CopyOneDescriptor(View(8));
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_NE(errors.find("descriptor heap could not be created"), std::string::npos) << errors;
    EXPECT_EQ(copied.ptr, kUnsetDescriptorHandle);
    EXPECT_EQ(m_Heap->GetCurrentHeapIfAny(), nullptr);
    EXPECT_EQ(m_Heap->GetOffset(), 0u);
    EXPECT_EQ(DescriptorHeapPool::HeapCount(kViews), 0u);
    EXPECT_TRUE(m_List->m_Commands.empty());
    EXPECT_TRUE(m_Device->m_Copies.empty());
    EXPECT_EQ(m_Device->m_SimpleCopies, 0);
    // The failed commit leaves table 0 stale, so its staged handle is kept for the next try.
    EXPECT_EQ(Tables().GetStaleBitmap(), 0b1u);

    // Once m_CreationResult is cleared, the retried commit creates a heap, copies View(7) into
    // slot 1 and uses 1 + 1 = 2 slots.
    m_Device->m_CreationResult = nullptr;
    Commit();
    const auto tables = m_List->Find("SetGraphicsRootDescriptorTable");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].args, (std::vector<uint64_t>{0, GpuSlot(0)}));
    EXPECT_EQ(m_Device->ViewIn(Slot(1)), View(7).ptr);
    EXPECT_EQ(m_Heap->GetOffset(), 2u);
}

// Takes a heap from the pool through a transient heap and hands it back.
ID3D12DescriptorHeap* UseHeap(uint64_t fenceValue)
{
    TransientDescriptorHeap heap(nullptr, kViews);
    heap.CopyOneDescriptor(View(1));
    ID3D12DescriptorHeap* used = heap.GetCurrentHeapIfAny();
    // The heap goes back to the pool under fenceValue; the pointer is returned only so callers can
    // check its identity.
    heap.RecycleRetiredHeaps(fenceValue);
    return used;
}

ID3D12DescriptorHeap* NextHeap()
{
    // The heap a new recorder takes on its first copy; the pointer outlives this recorder and is
    // only compared.
    TransientDescriptorHeap heap(nullptr, kViews);
    heap.CopyOneDescriptor(View(1));
    return heap.GetCurrentHeapIfAny();
}

TEST_F(DescriptorTablesTest, HeapsAreReusedOnlyOnceTheirFenceHasCompletedOldestFirst)
{
    const uint64_t firstFence = SignalDirect();
    ID3D12DescriptorHeap* first = UseHeap(firstFence);
    const uint64_t secondFence = SignalDirect();
    ID3D12DescriptorHeap* second = UseHeap(secondFence);
    EXPECT_NE(first, second); // the first was not complete
    // The third heap waits on a compute queue value instead of a direct one.
    const uint64_t computeFence = Graphics::QueueManager.GetComputeQueue().SignalNextFence();
    ID3D12DescriptorHeap* third = UseHeap(computeFence);
    EXPECT_EQ(DescriptorHeapPool::HeapCount(kViews), 3u);

    // Completing the second direct fence also covers the first, so both heaps come back, oldest
    // first.
    Complete(secondFence);
    EXPECT_EQ(NextHeap(), first);
    EXPECT_EQ(NextHeap(), second);
    // The compute queue has not reached its value, whatever the direct queue did.
    ID3D12DescriptorHeap* fresh = NextHeap();
    EXPECT_NE(fresh, third);
    // Three heaps taken earlier plus the fresh one make four.
    EXPECT_EQ(DescriptorHeapPool::HeapCount(kViews), 4u);

    const auto& desc = static_cast<fake::DescriptorHeap*>(fresh)->m_Desc;
    EXPECT_EQ(desc.Type, kViews);
    // Shader-visible heaps hold 1024 descriptors on node mask 1.
    EXPECT_EQ(desc.NumDescriptors, 1024u);
    EXPECT_EQ(desc.Flags, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE);
    EXPECT_EQ(desc.NodeMask, 1u);
}

TEST_F(DescriptorTablesTest, SamplerHeapsComeFromTheirOwnPool)
{
    const uint64_t fence = SignalDirect();
    ID3D12DescriptorHeap* views = UseHeap(fence);
    Complete(fence);

    TransientDescriptorHeap samplers(nullptr, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    samplers.CopyOneDescriptor({0x1234});
    // The view heap is complete and back in the pool, yet the sampler recorder creates its own
    // sampler-type heap.
    EXPECT_NE(samplers.GetCurrentHeapIfAny(), views);
    EXPECT_EQ(static_cast<fake::DescriptorHeap*>(samplers.GetCurrentHeapIfAny())->m_Desc.Type,
              D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    EXPECT_EQ(DescriptorHeapPool::HeapCount(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER), 1u);
}

TEST(DescriptorHandle, OffsetsLeaveUnsetMembersUnset)
{
    const DescriptorHandle unset;
    EXPECT_TRUE(unset.IsNull());
    EXPECT_FALSE(unset.IsShaderVisible());
    // Adding 64 to a default handle leaves both members at kUnsetDescriptorHandle instead of
    // moving them.
    EXPECT_EQ((unset + 64).GetCpuHandle().ptr, static_cast<SIZE_T>(kUnsetDescriptorHandle));
    EXPECT_EQ((unset + 64).GetGpuHandle().ptr, kUnsetDescriptorHandle);

    const DescriptorHandle cpuOnly({0x1000}, {kUnsetDescriptorHandle});
    // Only the CPU member, which is set, moves: 0x1000 + 64 = 0x1040. The GPU member stays unset.
    EXPECT_EQ((cpuOnly + 64).GetCpuHandle().ptr, 0x1040u);
    EXPECT_EQ((cpuOnly + 64).GetGpuHandle().ptr, kUnsetDescriptorHandle);

    const DescriptorHandle both({0x1000}, {0x9000});
    // With both members set, the offset is added to each as raw bytes: 0x1000 + 32 = 0x1020 and
    // 0x9000 + 32 = 0x9020.
    EXPECT_EQ((both + 32).GetCpuHandle().ptr, 0x1020u);
    EXPECT_EQ((both + 32).GetGpuHandle().ptr, 0x9020u);
}

// ---------------------------------------------------------------------------

using CpuDescriptorTest = GfxTest;

TEST_F(CpuDescriptorTest, AllocationThatDoesNotFitOpensANewHeap)
{
    CpuDescriptorAllocator& allocator = Graphics::CpuDescriptorAllocators[kViews];
    const D3D12_CPU_DESCRIPTOR_HANDLE first = allocator.Allocate(255);
    ASSERT_EQ(m_Device->m_Heaps.size(), 1u);
    EXPECT_EQ(first.ptr, m_Device->m_Heaps[0]->m_CpuStart);
    // 255 taken from a 256-slot heap leaves 1 free.
    EXPECT_EQ(allocator.GetFreeCount(), 1u);

    const D3D12_CPU_DESCRIPTOR_HANDLE second = allocator.Allocate(2);
    // A request for 2 does not fit in the 1 slot left, so a second heap opens and the leftover
    // slot is skipped. The next single allocation then follows at second + 2 increments.
    ASSERT_EQ(m_Device->m_Heaps.size(), 2u);
    EXPECT_EQ(second.ptr, m_Device->m_Heaps[1]->m_CpuStart);
    EXPECT_EQ(allocator.Allocate(1).ptr, second.ptr + 2 * kViewIncrement);
    EXPECT_EQ(CpuDescriptorAllocator::HeapCount(), 2u);

    const D3D12_DESCRIPTOR_HEAP_DESC& desc = m_Device->m_Heaps[1]->m_Desc;
    EXPECT_EQ(desc.Type, kViews);
    // CPU heaps hold 256 descriptors and are not shader visible.
    EXPECT_EQ(desc.NumDescriptors, 256u);
    EXPECT_EQ(desc.Flags, D3D12_DESCRIPTOR_HEAP_FLAG_NONE);
    EXPECT_EQ(desc.NodeMask, 1u);
}

TEST_F(CpuDescriptorTest, EachTypeStepsByItsOwnIncrement)
{
    for (int type = 0; type < D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES; ++type) {
        CpuDescriptorAllocator& allocator = Graphics::CpuDescriptorAllocators[type];
        EXPECT_EQ(allocator.GetType(), type);
        const SIZE_T a = allocator.Allocate(1).ptr;
        const SIZE_T b = allocator.Allocate(1).ptr;
        // The first allocation for each type creates a heap of that type, and two single
        // allocations sit one increment of that type apart.
        EXPECT_EQ(b - a, fake::Device::kIncrements[type]);
        EXPECT_EQ(m_Device->m_Heaps.back()->m_Desc.Type, type);
    }
}

TEST_F(CpuDescriptorTest, MoreDescriptorsThanAHeapHoldsAreRefused)
{
    CpuDescriptorAllocator& allocator = Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_RTV];
    allocator.Allocate(10);
    // 257 is more than any 256-slot heap holds, so the request returns the unset handle, opens no
    // heap and leaves all 246 free slots in place.
    EXPECT_TRUE(IsUnset(allocator.Allocate(257)));
    EXPECT_EQ(m_Device->m_Heaps.size(), 1u);
    EXPECT_EQ(allocator.GetFreeCount(), 246u);

    // Exactly 256 does not fit in the 246 slots left, so it opens a second heap and fills it,
    // leaving 0 free.
    const D3D12_CPU_DESCRIPTOR_HANDLE whole = allocator.Allocate(256);
    EXPECT_EQ(whole.ptr, m_Device->m_Heaps[1]->m_CpuStart);
    EXPECT_EQ(allocator.GetFreeCount(), 0u);
}

} // namespace
