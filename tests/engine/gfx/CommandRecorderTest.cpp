// Command recorders on a recording device: barrier batching, bindings,
// descriptor commits around draws and dispatches, pooling by fence value,
// and the staging paths of buffer writes and uploads.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "GfxTestFixture.h"
#include "engine/graphics/CommandRecorder.h"

namespace {

using fake::CommandList;
using fake::Resource;

// Short names for the resource states used by the cases below.
constexpr D3D12_RESOURCE_STATES kCommon = D3D12_RESOURCE_STATE_COMMON;
constexpr D3D12_RESOURCE_STATES kUav = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
constexpr D3D12_RESOURCE_STATES kCopyDest = D3D12_RESOURCE_STATE_COPY_DEST;
constexpr D3D12_RESOURCE_STATES kGenericRead = D3D12_RESOURCE_STATE_GENERIC_READ;
constexpr D3D12_RESOURCE_STATES kPixelRead = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

// Gives an object pointer in the integer form that the fake command list uses for object arguments
// in its recorded calls.
uint64_t Address(const void* object) { return CommandList::Address(object); }

// Caller data that ends right before an unreadable page, so that reading one
// byte past it faults.
class DataBeforeGuardPage {
public:
    explicit DataBeforeGuardPage(size_t bytes) : m_Bytes(bytes)
    {
        m_PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Two anonymous pages: the first holds the data, and the second is made inaccessible so
        // that an over-read crashes the test instead of passing unnoticed.
        m_Mapping = static_cast<uint8_t*>(
            mmap(nullptr, 2 * m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(m_Mapping + m_PageSize, m_PageSize, PROT_NONE);
        // Distinct byte values 0x40, 0x41, … make a copy taken from the wrong offset fail the
        // comparisons.
        for (size_t i = 0; i < bytes; ++i)
            Data()[i] = static_cast<uint8_t>(0x40 + i);
    }
    // Both pages are unmapped together, the guard page included.
    ~DataBeforeGuardPage() { munmap(m_Mapping, 2 * m_PageSize); }
    // The data ends on the last byte of the first page: for example, 20 bytes with 4096-byte pages
    // start at offset 4076. bytes must not exceed one page.
    uint8_t* Data() { return m_Mapping + m_PageSize - m_Bytes; }

private:
    size_t m_Bytes;
    size_t m_PageSize = 0;
    uint8_t* m_Mapping = nullptr;
};

class RecorderTest : public GfxTest {
protected:
    void TearDown() override
    {
        // The fake resources hold m_Device, so they are released before the base fixture's own
        // teardown runs.
        m_Resources.clear();
        GfxTest::TearDown();
    }

    // A tracked buffer (or texture with mips) in the given state.
    GpuResource& MakeResource(D3D12_RESOURCE_STATES state, uint64_t width = 4096, UINT16 mips = 0, UINT height = 1)
    {
        D3D12_RESOURCE_DESC desc = {};
        // mips == 0 builds a buffer of width bytes; any other value builds an RGBA8 2D texture of
        // width × height with that many mips.
        desc.Dimension = mips == 0 ? D3D12_RESOURCE_DIMENSION_BUFFER : D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = width;
        desc.Height = mips == 0 ? 1 : height;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = mips == 0 ? 1 : mips;
        desc.Format = mips == 0 ? DXGI_FORMAT_UNKNOWN : DXGI_FORMAT_R8G8B8A8_UNORM;
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        auto* resource = new Resource(desc, heap, state, 0x900000000ull);
        resource->m_Device = m_Device;
        m_Resources.push_back(std::make_unique<GpuResource>(resource, state));
        resource->Release();
        // The reference stays valid when more resources are added, because the unique_ptr's target
        // does not move when the vector grows. It lives until TearDown.
        return *m_Resources.back();
    }

    static CommandList& ListOf(CommandRecorder& recorder)
    {
        // On the fake device each recorder's list is a fake::CommandList, whose recorded calls,
        // barrier batches and heap bindings the tests inspect.
        return *static_cast<CommandList*>(recorder.GetCommandList());
    }

    std::vector<std::unique_ptr<GpuResource>> m_Resources;
};

TEST_F(RecorderTest, TransitionsRecordOnlyRealChanges)
{
    struct Case {
        D3D12_RESOURCE_STATES from, to;
        int barriers;
        D3D12_RESOURCE_BARRIER_TYPE type;
    };
    // Each case is from, to, expected barrier count and type. An unchanged state records nothing,
    // except UAV to UAV, which records a UAV barrier. A real change records a transition over all
    // subresources.
    const Case cases[] = {
        {kCommon, kCommon, 0, D3D12_RESOURCE_BARRIER_TYPE_TRANSITION},
        {kPixelRead, kPixelRead, 0, D3D12_RESOURCE_BARRIER_TYPE_TRANSITION},
        {kUav, kUav, 1, D3D12_RESOURCE_BARRIER_TYPE_UAV},
        {kCommon, kUav, 1, D3D12_RESOURCE_BARRIER_TYPE_TRANSITION},
        {kUav, kPixelRead, 1, D3D12_RESOURCE_BARRIER_TYPE_TRANSITION},
    };
    for (const Case& c : cases) {
        CommandRecorder& recorder = CommandRecorder::Begin();
        GpuResource& resource = MakeResource(c.from);
        // The true argument flushes at once, so the single barrier shows up in m_BarrierBatches
        // without the batch filling.
        recorder.Transition(resource, c.to, true);
        CommandList& list = ListOf(recorder);

        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(resource.GetUsageState(), c.to);
        ASSERT_EQ(list.m_BarrierBatches.size(), static_cast<size_t>(c.barriers));
        if (c.barriers == 1) {
            const D3D12_RESOURCE_BARRIER& barrier = list.m_BarrierBatches[0][0];
            EXPECT_EQ(barrier.Type, c.type);
            EXPECT_EQ(barrier.Flags, D3D12_RESOURCE_BARRIER_FLAG_NONE);
            if (c.type == D3D12_RESOURCE_BARRIER_TYPE_UAV) {
                EXPECT_EQ(barrier.UAV.pResource, resource.GetResource());
            } else {
                EXPECT_EQ(barrier.Transition.pResource, resource.GetResource());
                EXPECT_EQ(barrier.Transition.Subresource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
                EXPECT_EQ(barrier.Transition.StateBefore, c.from);
                EXPECT_EQ(barrier.Transition.StateAfter, c.to);
            }
        }
        // Cleared so that the next case's count starts from zero.
        list.m_BarrierBatches.clear();
        recorder.Finish();
    }
}

TEST_F(RecorderTest, TheSixteenthPendingBarrierFlushesTheBatch)
{
    CommandRecorder& recorder = CommandRecorder::Begin();
    CommandList& list = ListOf(recorder);
    // Of 17 transitions, the first 15 stay pending, the 16th submits a batch of 16, and the 17th
    // is left pending on its own.
    for (int i = 0; i < 17; ++i) {
        recorder.Transition(MakeResource(kCommon), kCopyDest);
        if (i < 15) {
            EXPECT_TRUE(list.m_BarrierBatches.empty()) << i;
        }
    }
    ASSERT_EQ(list.m_BarrierBatches.size(), 1u);
    EXPECT_EQ(list.m_BarrierBatches[0].size(), 16u);
    // The batch keeps submission order: its last entry belongs to the sixteenth resource made.
    EXPECT_EQ(list.m_BarrierBatches[0][15].Transition.pResource, m_Resources[15]->GetResource());
    EXPECT_EQ(recorder.PendingBarrierCount(), 1u);

    // UAV barriers join the same pending batch as transitions.
    recorder.InsertUavBarrier(MakeResource(kUav));
    EXPECT_EQ(recorder.PendingBarrierCount(), 2u);
    // flush = true submits all three pending barriers as one batch: the leftover transition and
    // both UAV barriers.
    recorder.InsertUavBarrier(MakeResource(kUav), true);
    ASSERT_EQ(list.m_BarrierBatches.size(), 2u);
    EXPECT_EQ(list.m_BarrierBatches[1].size(), 3u);
    EXPECT_EQ(recorder.PendingBarrierCount(), 0u);

    // An empty batch submits nothing.
    recorder.FlushBarriers();
    EXPECT_EQ(list.m_BarrierBatches.size(), 2u);
    recorder.Finish();
}

TEST_F(RecorderTest, Dispatch2DRoundsGroupCountsUp)
{
    struct Case {
        UINT threadsX, threadsY, groupW, groupH, x, y;
    };
    // Each case is threads, group size and expected groups. Groups are threads / group size
    // rounded up: 1921 / 16 gives 121 and 1080 / 8 gives 135. Zero threads give zero groups, and 5
    // / 8 gives 1. Z is always 1.
    const Case cases[] = {{1921, 1080, 16, 8, 121, 135}, {1920, 1080, 16, 8, 120, 135}, {1, 1, 8, 8, 1, 1},
                          {0, 5, 8, 8, 0, 1},            {64, 64, 64, 1, 1, 64}};
    ComputeRecorder& recorder = ComputeRecorder::Begin();
    for (const Case& c : cases)
        recorder.Dispatch2D(c.threadsX, c.threadsY, c.groupW, c.groupH);
    const auto dispatches = ListOf(recorder).Find("Dispatch");
    ASSERT_EQ(dispatches.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(dispatches[i].args, (std::vector<uint64_t>{cases[i].x, cases[i].y, 1})) << i;
    recorder.Finish();
}

TEST_F(RecorderTest, DrawsAndDispatchesSubmitBarriersThenTablesThenTheCall)
{
    // Table 0 holds two descriptors and table 1 holds one.
    const uint32_t counts[StagedDescriptorTables::kMaxTables] = {2, 1};
    const RootTableLayout layout = {0b01, 0b10, counts};
    auto* signature = reinterpret_cast<ID3D12RootSignature*>(0x5100);
    const D3D12_CPU_DESCRIPTOR_HANDLE views[2] = {{0xA000}, {0xA020}};

    GraphicsRecorder& graphics = GraphicsRecorder::Begin();
    graphics.SetRootSignature(signature, layout);
    graphics.Transition(MakeResource(kCommon), kPixelRead);
    graphics.StageDescriptors(0, 0, 2, views);
    // The draw submits the pending barrier, binds the view heap and sets the staged table before
    // the draw, in the order checked below.
    graphics.Draw(3);
    CommandList& list = ListOf(graphics);
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"SetGraphicsRootSignature", "ResourceBarrier",
                                                      "SetDescriptorHeaps", "SetGraphicsRootDescriptorTable",
                                                      "DrawInstanced"}));
    // The arguments are vertex count, instance count, start vertex and start instance.
    EXPECT_EQ(list.Find("DrawInstanced")[0].args, (std::vector<uint64_t>{3, 1, 0, 0}));
    // The heap is taken before Finish so that the reused recorder's heap can be compared with it.
    ID3D12DescriptorHeap* heap = graphics.ViewHeap().GetCurrentHeapIfAny();
    Complete(graphics.Finish());
    // Cleared so that the names checked for the compute recorder hold only what it records.
    list.m_Commands.clear();

    ComputeRecorder& compute = ComputeRecorder::Begin(L"", false);
    compute.SetRootSignature(signature, layout);
    compute.Transition(MakeResource(kCommon), kUav);
    compute.StageDescriptors(0, 1, 1, views);
    compute.Dispatch(4, 2, 1);
    // A reused recorder binds its previous heaps again at Begin; the heap
    // it gets back is the same one, so it is not bound a second time.
    EXPECT_EQ(compute.ViewHeap().GetCurrentHeapIfAny(), heap);
    EXPECT_EQ(ListOf(compute).Names(),
              (std::vector<std::string>{"Reset", "SetDescriptorHeaps", "SetComputeRootSignature", "ResourceBarrier",
                                        "SetComputeRootDescriptorTable", "Dispatch"}));
    compute.Finish();
}

TEST_F(RecorderTest, ACommitPastTheHeapEndMovesEveryStagedTableToANewHeap)
{
    const uint32_t counts[StagedDescriptorTables::kMaxTables] = {2, 30};
    // Both tables are used by one draw, with 2 and 30 descriptors.
    const RootTableLayout layout = {0b11, 0, counts};
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> views;
    // The 32 handles are 32 apart, the same step the fake heap uses for each descriptor.
    for (SIZE_T i = 0; i < 32; ++i)
        views.push_back({0xA0000 + i * 32});

    GraphicsRecorder& recorder = GraphicsRecorder::Begin();
    CommandList& list = ListOf(recorder);
    recorder.SetRootSignature(reinterpret_cast<ID3D12RootSignature*>(0x5100), layout);
    recorder.StageDescriptors(0, 0, 2, views.data());
    recorder.StageDescriptors(1, 0, 30, views.data() + 2);
    recorder.Draw(3);
    // The first draw commits both tables, 32 descriptors. Each later draw recommits only table 1,
    // the one staged again.
    ID3D12DescriptorHeap* firstHeap = recorder.ViewHeap().GetCurrentHeapIfAny();
    // 32 + 33 × 30 = 1022 descriptors fit in the first heap.
    for (int i = 0; i < 33; ++i) {
        recorder.StageDescriptors(1, 0, 30, views.data() + 2);
        recorder.Draw(3);
    }
    EXPECT_EQ(recorder.ViewHeap().GetCurrentHeapIfAny(), firstHeap);
    EXPECT_EQ(recorder.ViewHeap().GetOffset(), 1022u);
    // One heap binding for all 34 draws: a heap is bound only when it changes.
    ASSERT_EQ(list.m_HeapBindings.size(), 1u);
    // Cleared so that Find below sees only the next draw's table calls.
    list.m_Commands.clear();

    recorder.StageDescriptors(1, 0, 30, views.data() + 2);
    // 1022 + 30 would reach 1052, which does not fit, so this commit starts a new heap and copies
    // every staged table into it.
    recorder.Draw(3);
    auto* secondHeap = static_cast<fake::DescriptorHeap*>(recorder.ViewHeap().GetCurrentHeapIfAny());
    ASSERT_NE(secondHeap, firstHeap);
    ASSERT_EQ(list.m_HeapBindings.size(), 2u);
    EXPECT_EQ(list.m_HeapBindings[1], (std::vector<ID3D12DescriptorHeap*>{secondHeap}));
    const auto tables = list.Find("SetGraphicsRootDescriptorTable");
    ASSERT_EQ(tables.size(), 2u);
    // Table 0 starts at the new heap's start, and table 1 comes after table 0's two descriptors,
    // at 2 × 32 bytes.
    EXPECT_EQ(tables[0].args, (std::vector<uint64_t>{0, secondHeap->m_GpuStart}));
    EXPECT_EQ(tables[1].args, (std::vector<uint64_t>{1, secondHeap->m_GpuStart + 2 * 32}));
    // Table 0 was not staged again, yet its handles are copied into the new heap.
    EXPECT_EQ(m_Device->ViewIn(secondHeap->m_CpuStart), views[0].ptr);
    EXPECT_EQ(m_Device->ViewIn(secondHeap->m_CpuStart + 32), views[1].ptr);
    // The new heap now holds 2 + 30 = 32 descriptors.
    EXPECT_EQ(recorder.ViewHeap().GetOffset(), 32u);
    recorder.Finish();
}

TEST_F(RecorderTest, FinishedRecordersAreReusedWithANewAllocator)
{
    CommandRecorder& first = CommandRecorder::Begin(L"First");
    EXPECT_EQ(first.GetName(), L"First");
    ID3D12CommandAllocator* firstAllocator = ListOf(first).m_Allocator;
    // Finish submits the list and returns a fence value, from which FenceTypeOf reads the queue
    // type.
    const uint64_t fence = first.Finish();
    EXPECT_EQ(FenceTypeOf(fence), D3D12_COMMAND_LIST_TYPE_DIRECT);
    EXPECT_EQ(m_Device->m_Queues[0]->m_Executed, (std::vector<ID3D12CommandList*>{first.GetCommandList()}));
    // The fake queue has not reached the fence yet, so the first allocator is still in flight.
    EXPECT_FALSE(Graphics::QueueManager.HasFenceCompleted(fence));

    CommandRecorder& second = CommandRecorder::Begin();
    // The pool hands back the finished recorder object, with its name cleared.
    EXPECT_EQ(&second, &first);
    EXPECT_TRUE(second.GetName().empty());
    EXPECT_NE(ListOf(second).m_Allocator, firstAllocator); // the first is still in flight
    // Reuse adds no recorder to the direct pool.
    EXPECT_EQ(RecorderPool::RecorderCount(D3D12_COMMAND_LIST_TYPE_DIRECT), 1u);

    // A second recorder in use at the same time is a new one.
    CommandRecorder& third = CommandRecorder::Begin();
    EXPECT_NE(&third, &second);
    // third is finished while second is still open, so the recorders need not finish in the order
    // they began.
    third.Finish();

    // Finish(true) waits, so the fence it returns has completed.
    const uint64_t waited = second.Finish(true);
    EXPECT_TRUE(Graphics::QueueManager.HasFenceCompleted(waited));
}

TEST_F(RecorderTest, ComputeRecordersChooseTheirQueue)
{
    ComputeRecorder& onDirect = ComputeRecorder::Begin(L"", false);
    // false keeps the compute recorder on the direct queue.
    EXPECT_EQ(onDirect.GetType(), D3D12_COMMAND_LIST_TYPE_DIRECT);
    EXPECT_EQ(FenceTypeOf(onDirect.Finish()), D3D12_COMMAND_LIST_TYPE_DIRECT);

    ComputeRecorder& async = ComputeRecorder::Begin(L"", true);
    EXPECT_EQ(async.GetType(), D3D12_COMMAND_LIST_TYPE_COMPUTE);
    EXPECT_EQ(ListOf(async).m_Type, D3D12_COMMAND_LIST_TYPE_COMPUTE);
    const uint64_t fence = async.Finish(true);
    EXPECT_EQ(FenceTypeOf(fence), D3D12_COMMAND_LIST_TYPE_COMPUTE);
    // The fake's second queue is the compute queue, and it ran this one list.
    EXPECT_EQ(m_Device->m_Queues[1]->m_Executed.size(), 1u);
}

TEST_F(RecorderTest, BindingsAreCachedAndRestoredAfterAFlush)
{
    const uint32_t counts[StagedDescriptorTables::kMaxTables] = {1};
    const RootTableLayout layout = {0b1, 0, counts};
    auto* signature = reinterpret_cast<ID3D12RootSignature*>(0x5100);
    auto* pipeline = reinterpret_cast<ID3D12PipelineState*>(0x5200);
    const D3D12_CPU_DESCRIPTOR_HANDLE view = {0xA000};

    GraphicsRecorder& recorder = GraphicsRecorder::Begin();
    CommandList& list = ListOf(recorder);
    ID3D12CommandAllocator* allocator = list.m_Allocator;
    recorder.SetRootSignature(signature, layout);
    // The repeated root signature and pipeline calls are dropped by the binding cache; the count
    // checks below confirm this.
    recorder.SetRootSignature(signature, layout);
    recorder.SetPipelineState(pipeline);
    recorder.SetPipelineState(pipeline);
    recorder.StageDescriptors(0, 0, 1, &view);
    recorder.Draw(3);
    EXPECT_EQ(list.Find("SetGraphicsRootSignature").size(), 1u);
    EXPECT_EQ(list.Find("SetPipelineState").size(), 1u);
    list.m_Commands.clear();

    // Flush(true) closes and submits the list, waits, and resets it. It then binds the root
    // signature, pipeline and heaps again, because a reset list has no bindings.
    recorder.Flush(true);
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"Close", "Reset", "SetGraphicsRootSignature",
                                                      "SetPipelineState", "SetDescriptorHeaps"}));
    // After the wait the allocator is no longer in flight, so the list is reset on the same one.
    EXPECT_EQ(list.m_Allocator, allocator);
    recorder.Finish();

    // Taken again, the recorder binds everything anew.
    GraphicsRecorder& again = GraphicsRecorder::Begin();
    again.SetRootSignature(signature, layout);
    again.SetPipelineState(pipeline);
    // Two binds: the one that restored the binding after the flush, and this one. After Finish the
    // cache is empty, so the identical call is recorded again.
    EXPECT_EQ(ListOf(again).Find("SetGraphicsRootSignature").size(), 2u);
    again.Finish();
}

// The upload page and byte offset that a CopyBufferRegion read from.
struct CopySource {
    Resource* page;
    uint64_t offset;
    uint64_t bytes;
};

// Reads the latest recorded copy; the caller needs at least one copy on the list.
CopySource LastCopySource(CommandList& list)
{
    const auto copies = list.Find("CopyBufferRegion");
    const std::vector<uint64_t>& args = copies.back().args;
    return {reinterpret_cast<Resource*>(args[2]), args[3], args[4]};
}

TEST_F(RecorderTest, WriteAndFillStageExactlyTheirBytes)
{
    GpuResource& dest = MakeResource(kGenericRead);
    // Sitting before the guard page, the data makes any read past its 20 bytes fault.
    DataBeforeGuardPage data(20);

    CommandRecorder& recorder = CommandRecorder::Begin();
    CommandList& list = ListOf(recorder);
    recorder.WriteBuffer(dest, 64, data.Data(), 20);
    // The write first moves the destination to the copy destination state, with one barrier.
    EXPECT_EQ(dest.GetUsageState(), kCopyDest);
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"ResourceBarrier", "CopyBufferRegion"}));
    const CopySource written = LastCopySource(list);
    EXPECT_EQ(list.Find("CopyBufferRegion")[0].args[0], Address(dest.GetResource()));
    EXPECT_EQ(list.Find("CopyBufferRegion")[0].args[1], 64u);
    EXPECT_EQ(written.bytes, 20u);
    EXPECT_EQ(std::memcmp(written.page->m_Memory.data() + written.offset, data.Data(), 20), 0);

    recorder.FillBuffer(dest, 0, 0xDEADBEEF, 40);
    const CopySource filled = LastCopySource(list);
    // Each staged block starts on a 512-byte boundary, so the fill gets its own block after the
    // write's.
    EXPECT_EQ(filled.offset % 512, 0u);
    EXPECT_NE(filled.offset, written.offset);
    EXPECT_EQ(filled.bytes, 40u);
    // 40 bytes hold ten copies of the 32-bit pattern.
    for (int i = 0; i < 10; ++i) {
        uint32_t word;
        std::memcpy(&word, filled.page->m_Memory.data() + filled.offset + 4 * i, 4);
        EXPECT_EQ(word, 0xDEADBEEFu) << i;
    }
    // The destination is already a copy destination: no second barrier.
    EXPECT_EQ(list.m_BarrierBatches.size(), 1u);
    recorder.Finish();
}

TEST_F(RecorderTest, UploadBufferCopiesFromItsStagingRangeAndWaits)
{
    GpuResource& dest = MakeResource(kCommon);
    DataBeforeGuardPage data(37);
    // UploadBuffer records on a list of its own. It copies the 37 bytes to destination offset 128
    // and leaves the buffer generic-read.
    CommandRecorder::UploadBuffer(dest, data.Data(), 37, 128);

    ASSERT_EQ(m_Device->m_Lists.size(), 1u);
    CommandList& list = *m_Device->m_Lists[0];
    const auto copies = list.Find("CopyBufferRegion");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].args[0], Address(dest.GetResource()));
    EXPECT_EQ(copies[0].args[1], 128u);
    const CopySource source = LastCopySource(list);
    EXPECT_EQ(source.bytes, 37u);
    EXPECT_EQ(std::memcmp(source.page->m_Memory.data() + source.offset, data.Data(), 37), 0);

    // One barrier before the copy, to copy destination, and one after it, to generic read.
    ASSERT_EQ(list.m_BarrierBatches.size(), 2u);
    EXPECT_EQ(list.m_BarrierBatches[0][0].Transition.StateAfter, kCopyDest);
    EXPECT_EQ(list.m_BarrierBatches[1][0].Transition.StateAfter, kGenericRead);
    EXPECT_EQ(dest.GetUsageState(), kGenericRead);
    // The upload waits, so the direct queue's last signal has completed when it returns.
    EXPECT_TRUE(Graphics::QueueManager.HasFenceCompleted(m_Device->m_Queues[0]->m_Signals.back()));
}

TEST_F(RecorderTest, DynamicVerticesAreCopiedExactlyAndPadded)
{
    DataBeforeGuardPage data(36);
    GraphicsRecorder& recorder = GraphicsRecorder::Begin();
    // The arguments are slot 2 and three vertices of 12 bytes each, which makes 36 data bytes.
    recorder.SetDynamicVertexBuffer(2, 3, 12, data.Data());
    const auto bound = ListOf(recorder).Find("IASetVertexBuffers");
    ASSERT_EQ(bound.size(), 1u);
    const std::vector<uint64_t>& args = bound[0].args;
    EXPECT_EQ(args[0], 2u);
    // The view is 48 bytes long, and the stride stays 12.
    EXPECT_EQ(args[3], 48u);
    EXPECT_EQ(args[4], 12u);

    Resource* page = nullptr;
    // Finds the staging page whose GPU range contains the view's address.
    for (Resource* resource : m_Device->m_Resources)
        if (args[2] >= resource->m_GpuAddress && args[2] < resource->m_GpuAddress + resource->m_Desc.Width)
            page = resource;
    ASSERT_NE(page, nullptr);
    const uint8_t* staged = page->m_Memory.data() + (args[2] - page->m_GpuAddress);
    EXPECT_EQ(std::memcmp(staged, data.Data(), 36), 0);
    // The padding from byte 36 to byte 47 is zeroed and not read from the caller, whom the guard
    // page keeps to exactly 36 bytes.
    for (int i = 36; i < 48; ++i)
        EXPECT_EQ(staged[i], 0) << i;
    recorder.Finish();
}

TEST_F(RecorderTest, ClearUavUsesACopyInTheShaderVisibleHeap)
{
    GpuResource& buffer = MakeResource(kUav);
    const D3D12_CPU_DESCRIPTOR_HANDLE uav = {0xB000};
    ComputeRecorder& recorder = ComputeRecorder::Begin();
    recorder.ClearUav(buffer, uav);

    auto* heap = static_cast<fake::DescriptorHeap*>(recorder.ViewHeap().GetCurrentHeapIfAny());
    ASSERT_NE(heap, nullptr);
    const auto clears = ListOf(recorder).Find("ClearUnorderedAccessViewUint");
    ASSERT_EQ(clears.size(), 1u);
    // The clear takes the copied descriptor's GPU handle in the shader-visible heap and the
    // caller's CPU handle. It then takes the resource and four zero clear values.
    EXPECT_EQ(clears[0].args,
              (std::vector<uint64_t>{heap->m_GpuStart, uav.ptr, Address(buffer.GetResource()), 0, 0, 0, 0}));
    // The caller's descriptor is copied to the heap's first slot.
    EXPECT_EQ(m_Device->ViewIn(heap->m_CpuStart), uav.ptr);
    EXPECT_EQ(ListOf(recorder).m_HeapBindings.size(), 1u);
    recorder.Finish();
}

// Without staging memory or a shader-visible heap the recorders record no
// copy, binding or clear that would read through a null page or handle.
TEST_F(RecorderTest, RefusedStagingMemoryAndHeapsRecordNothingThatNeedsThem)
{
    GpuResource& buffer = MakeResource(kUav);
    // An 8 × 4 RGBA8 texture with one mip; below, each row of pixels is 32 bytes and the whole
    // image is 128 bytes.
    GpuResource& texture = MakeResource(kCopyDest, 8, 1, 4);
    const uint8_t bytes[64] = {};
    const D3D12_SUBRESOURCE_DATA pixels = {bytes, 32, 128};

    GraphicsRecorder& graphics = GraphicsRecorder::Begin();
    ComputeRecorder& compute = ComputeRecorder::Begin();
    // From here, committed resources and descriptor heaps fail to be created, so no staging page
    // or shader-visible heap can be made.
    m_Device->Refuse(fake::Creation::CommittedResource);
    m_Device->Refuse(fake::Creation::DescriptorHeap);
    // The failures are reported on stderr, which is captured for the checks below.
    testing::internal::CaptureStderr();
    graphics.WriteBuffer(buffer, 0, bytes, sizeof(bytes));
    graphics.FillBuffer(buffer, 0, 7, sizeof(bytes));
    graphics.SetConstantBuffer(0, bytes, sizeof(bytes));
    graphics.SetDynamicVertexBuffer(0, 4, 16, bytes);
    compute.SetConstantBuffer(0, bytes, sizeof(bytes));
    compute.ClearUav(buffer, {0xB000});
    CommandRecorder::UploadBuffer(buffer, bytes, sizeof(bytes));
    // UploadTexture reports the missing staging memory by returning false. UploadBuffer has no
    // result, so only its recorded calls are checked.
    EXPECT_FALSE(CommandRecorder::UploadTexture(texture, 1, &pixels));
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_NE(errors.find("LinearAllocator page"), std::string::npos) << errors;
    EXPECT_NE(errors.find("descriptor heap could not be created"), std::string::npos) << errors;
    // Every list made during the test is checked, including those of the static uploads.
    for (const fake::CommandList* list : m_Device->m_Lists) {
        for (const char* call : {"CopyBufferRegion", "CopyTextureRegion", "SetGraphicsRootConstantBufferView",
                                 "SetComputeRootConstantBufferView", "IASetVertexBuffers",
                                 "ClearUnorderedAccessViewUint"})
            EXPECT_TRUE(list->Find(call).empty()) << call;
    }
    m_Device->m_CreationResult = nullptr;
    graphics.Finish();
    compute.Finish();
}

TEST_F(RecorderTest, CopyTextureSliceCopiesEveryMipIntoTheSlice)
{
    GpuResource& array = MakeResource(kGenericRead, 64, 3);
    GpuResource& source = MakeResource(kPixelRead, 64, 3);
    // CopyTextureSlice copies all three mips of source into slice 2 of array.
    CommandRecorder::CopyTextureSlice(array, 2, source);

    CommandList& list = *m_Device->m_Lists[0];
    const auto copies = list.Find("CopyTextureRegion");
    ASSERT_EQ(copies.size(), 3u);
    for (uint64_t mip = 0; mip < 3; ++mip) {
        // The destination subresource is slice × mip count + mip: with 2 × 3 + mip, that gives 6,
        // 7 and 8.
        EXPECT_EQ(copies[mip].args, (std::vector<uint64_t>{Address(array.GetResource()), 6 + mip,
                                                           Address(source.GetResource()), mip}));
    }
    // Both textures end in the states they started in. Each copy goes through one batch of
    // barriers before it and one after it.
    EXPECT_EQ(array.GetUsageState(), kGenericRead);
    EXPECT_EQ(source.GetUsageState(), kPixelRead);
    EXPECT_EQ(list.m_BarrierBatches.size(), 2u);
}

TEST_F(RecorderTest, UploadTextureLaysEverySubresourceOutInItsStagingPage)
{
    GpuResource& texture = MakeResource(kCopyDest, 8, 2, 4);
    // Mip 0 is 8 × 4 RGBA8 texels, with 32-byte rows; mip 1 is 4 × 2 texels, with 16-byte rows.
    std::vector<uint8_t> mip0(8 * 4 * 4), mip1(4 * 2 * 4);
    for (size_t i = 0; i < mip0.size(); ++i)
        mip0[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < mip1.size(); ++i)
        mip1[i] = static_cast<uint8_t>(200 - i);
    const D3D12_SUBRESOURCE_DATA data[2] = {{mip0.data(), 32, 128}, {mip1.data(), 16, 32}};

    EXPECT_TRUE(CommandRecorder::UploadTexture(texture, 2, data));

    CommandList& list = *m_Device->m_Lists[0];
    const auto copies = list.Find("CopyTextureRegion");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].args[0], Address(texture.GetResource()));
    // One copy per subresource, with mip 0 and mip 1 as the destination indices.
    EXPECT_EQ(copies[0].args[1], 0u);
    EXPECT_EQ(copies[1].args[1], 1u);
    auto* page = reinterpret_cast<Resource*>(copies[0].args[2]);
    ASSERT_EQ(page->m_Desc.Dimension, D3D12_RESOURCE_DIMENSION_BUFFER);
    // Footprints: mip 0 at 0 with a 256-byte row pitch, mip 1 at the next 512-byte boundary.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(std::memcmp(page->m_Memory.data() + row * 256, mip0.data() + row * 32, 32), 0) << row;
    // Mip 0 fills four rows of 256 bytes, which brings it to 1024, already a 512-byte boundary, so
    // mip 1 starts there.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(std::memcmp(page->m_Memory.data() + 1024 + row * 256, mip1.data() + row * 16, 16), 0) << row;
    // After the upload the texture is left generic-read, and the upload has waited for its fence.
    EXPECT_EQ(texture.GetUsageState(), kGenericRead);
    EXPECT_TRUE(Graphics::QueueManager.HasFenceCompleted(m_Device->m_Queues[0]->m_Signals.back()));
}

TEST_F(RecorderTest, AFailedTextureUploadReportsFailureButStillSubmits)
{
    // Buffers take exactly one subresource, so this copy cannot be recorded.
    GpuResource& buffer = MakeResource(kCopyDest, 256);
    std::vector<uint8_t> bytes(256, 7);
    const D3D12_SUBRESOURCE_DATA data[2] = {{bytes.data(), 256, 256}, {bytes.data(), 256, 256}};

    // The failure is returned, and no copy is recorded.
    EXPECT_FALSE(CommandRecorder::UploadTexture(buffer, 2, data));
    EXPECT_TRUE(m_Device->m_Lists[0]->Find("CopyBufferRegion").empty());
    // The transition to generic read still happens, and the list is still executed once.
    EXPECT_EQ(buffer.GetUsageState(), kGenericRead);
    EXPECT_EQ(m_Device->m_Queues[0]->m_Executed.size(), 1u);
}

} // namespace
