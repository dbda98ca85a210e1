/*
 * Records Direct3D 12 command lists through pooled recorders and submits them to the queue of
 * their list type. RecorderPool hands out one recorder per caller, reusing an idle one after
 * giving it a fresh allocator. Begin or BeginOfType takes a recorder; callers then record
 * barriers, copies, bindings, draws and dispatches; Finish submits the list, returns the allocator
 * tagged with its fence value, retires staging pages and descriptor heaps against that fence, and
 * puts the recorder back in the pool. Resource barriers are batched and flushed before each copy,
 * draw or dispatch. Root signatures and pipeline states are cached so redundant sets are skipped
 * and can be re-applied after Flush. Staging data goes into CPU-writable linear memory through SSE
 * non-temporal stores.
 */
#include "engine/graphics/CommandRecorder.h"

#include <d3dx12.h>
#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/framework/Profiler.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/DepthBuffer.h"
#include "engine/resources/GpuBuffer.h"

namespace {

// The streaming helpers move data in 16-byte SSE blocks, four blocks to a 64-byte cache line.
constexpr size_t kBlockSize = 16;
constexpr size_t kCacheLine = 64;
constexpr size_t kBlocksPerLine = kCacheLine / kBlockSize;
// How many cache lines ahead of the current source line StreamingCopy prefetches.
constexpr size_t kPrefetchLines = 10;
// Staging alignment for constant, vertex and upload data; 256 bytes matches the D3D12
// constant-buffer placement alignment.
constexpr uint64_t kConstantAlignment = 256;
// Staging alignment used by FillBuffer and WriteBuffer.
constexpr uint64_t kBufferFillAlignment = 512;

// Counts the whole 16-byte blocks from an address up to the next 64-byte boundary. For example,
// misalignment 40 gives (64 - 40) / 16 = 1, misalignment 8 gives 56 / 16 = 3, and an aligned
// address gives 0 because the mask turns 64 into 0.
size_t BlocksToBoundary(const void* address)
{
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(address) & (kCacheLine - 1);
    return ((kCacheLine - misalignment) & (kCacheLine - 1)) / kBlockSize;
}

// The NTA hint asks for the line without keeping it in the caches, matching the non-temporal
// stores that follow.
void PrefetchLine(const uint8_t* line) { _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_NTA); }

// The source load is unaligned; the destination of _mm_stream_si128 must be 16-byte aligned.
void StreamBlock(__m128i* dest, const uint8_t* source)
{
    _mm_stream_si128(dest, _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
}

constexpr UINT DivideRoundingUp(UINT value, UINT divisor) { return (value + divisor - 1) / divisor; }

// Builds a copy location that names one subresource of a resource by its flat index.
D3D12_TEXTURE_COPY_LOCATION SubresourceLocation(ID3D12Resource* resource, UINT index)
{
    D3D12_TEXTURE_COPY_LOCATION location = {};
    location.pResource = resource;
    location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    location.SubresourceIndex = index;
    return location;
}

} // namespace

// Copies blockCount 16-byte blocks with non-temporal stores in three phases. Example: 13 blocks
// from a source 32 bytes into its line gives a head of 2 blocks, 2 full-line steps, and a tail of
// 3 blocks.
void StreamingCopy(void* dest, const void* source, size_t blockCount)
{
    auto* out = static_cast<__m128i*>(dest);
    auto* in = static_cast<const uint8_t*>(source);

    // The head blocks move the source pointer up to a cache-line boundary so that each main-loop
    // step reads exactly one line.
    const size_t head = std::min(blockCount, BlocksToBoundary(in));
    for (size_t i = 0; i < head; ++i, in += kBlockSize)
        StreamBlock(out++, in);
    blockCount -= head;

    size_t steps = blockCount / kBlocksPerLine;
    // Prefetches the first lines before the loop starts; later iterations keep the window
    // kPrefetchLines ahead.
    for (size_t i = 0; i < std::min(steps, kPrefetchLines); ++i)
        PrefetchLine(in + i * kCacheLine);
    for (; steps > 0; --steps, in += kCacheLine, out += kBlocksPerLine) {
        // Prefetching stops once fewer than kPrefetchLines lines remain, so it does not reach past
        // the last full line.
        if (steps >= kPrefetchLines)
            PrefetchLine(in + kPrefetchLines * kCacheLine);
        StreamBlock(out + 0, in + 0);
        StreamBlock(out + 1, in + 16);
        StreamBlock(out + 2, in + 32);
        StreamBlock(out + 3, in + 48);
    }

    for (size_t i = 0; i < blockCount % kBlocksPerLine; ++i, in += kBlockSize)
        StreamBlock(out++, in);
    // The fence orders the weakly ordered streaming stores before any store that follows, so later
    // writes that publish the data see it complete.
    _mm_sfence();
}

// Writes the same 16-byte value to blockCount blocks; the head aligns the destination, rather than
// a source, to a cache line before the four-store unrolled loop.
void StreamingFill(void* dest, const void* value16, size_t blockCount)
{
    auto* out = static_cast<__m128i*>(dest);
    const __m128i value = _mm_loadu_si128(static_cast<const __m128i*>(value16));

    const size_t head = std::min(blockCount, BlocksToBoundary(out));
    for (size_t i = 0; i < head; ++i)
        _mm_stream_si128(out++, value);
    blockCount -= head;

    for (size_t steps = blockCount / kBlocksPerLine; steps > 0; --steps, out += kBlocksPerLine) {
        _mm_stream_si128(out + 0, value);
        _mm_stream_si128(out + 1, value);
        _mm_stream_si128(out + 2, value);
        _mm_stream_si128(out + 3, value);
    }

    for (size_t i = 0; i < blockCount % kBlocksPerLine; ++i)
        _mm_stream_si128(out++, value);
    _mm_sfence();
}

// Streams the whole 16-byte blocks and copies the remainder with memcpy. For 100 bytes, 6 blocks
// (96 bytes) are streamed and 4 bytes are copied.
void StreamingCopyBytes(void* dest, const void* source, size_t byteCount)
{
    const size_t wholeBlocks = byteCount / kBlockSize;
    StreamingCopy(dest, source, wholeBlocks);
    const size_t copied = wholeBlocks * kBlockSize;
    std::memcpy(static_cast<uint8_t*>(dest) + copied, static_cast<const uint8_t*>(source) + copied,
                byteCount - copied);
}

// ---------------------------------------------------------------------------
// RecorderPool

std::vector<CommandRecorder*> RecorderPool::sm_RecorderPool[kListTypes];
// Per-type idle recorders; sm_RecorderPool owns every recorder ever created, idle or in use. Both
// are guarded by sm_RecorderAllocationMutex.
std::deque<CommandRecorder*> RecorderPool::sm_AvailableRecorders[kListTypes];
std::mutex RecorderPool::sm_RecorderAllocationMutex;

// Takes the oldest idle recorder of this type, because Free appends at the back and this pops from
// the front; if none is idle, a new one is created and owned by the pool.
CommandRecorder* RecorderPool::Allocate(D3D12_COMMAND_LIST_TYPE type)
{
    std::lock_guard<std::mutex> lock(sm_RecorderAllocationMutex);
    std::deque<CommandRecorder*>& available = sm_AvailableRecorders[type];

    if (!available.empty()) {
        CommandRecorder* recorder = available.front();
        available.pop_front();
        // A recycled recorder returned its allocator in Finish, so it needs a new one before the
        // list can be reset.
        recorder->m_CurrentAllocator = Graphics::QueueManager.QueueOfType(type).AcquireAllocator();
        recorder->m_CommandList->Reset(recorder->m_CurrentAllocator, nullptr);
        // The cached root signatures and pipelines belong to the old recording; clearing them
        // keeps the first Set call of the new recording from being skipped.
        recorder->ClearCachedBindings();
        recorder->m_NumBarriersToFlush = 0;
        // The heaps of the previous use are still the current ones.
        recorder->BindDescriptorHeaps();
        return recorder;
    }

    auto* recorder = new CommandRecorder(type);
    sm_RecorderPool[type].push_back(recorder);
    // A new list comes back from CreateCommandList together with its allocator, so no reset or
    // rebinding is needed here.
    Graphics::QueueManager.CreateCommandList(type, &recorder->m_CommandList, &recorder->m_CurrentAllocator);
    return recorder;
}

// Only makes the recorder available again; the allocator and retired memory were already handed
// off in Finish.
void RecorderPool::Free(CommandRecorder* recorder)
{
    std::lock_guard<std::mutex> lock(sm_RecorderAllocationMutex);
    sm_AvailableRecorders[recorder->m_Type].push_back(recorder);
}

// Deletes every recorder, including those not yet freed, so it is only sound once no recording is
// in progress.
void RecorderPool::DestroyAll()
{
    std::lock_guard<std::mutex> lock(sm_RecorderAllocationMutex);
    for (int type = 0; type < kListTypes; ++type) {
        for (CommandRecorder* recorder : sm_RecorderPool[type])
            delete recorder;
        sm_RecorderPool[type].clear();
        sm_AvailableRecorders[type].clear();
    }
}

size_t RecorderPool::RecorderCount(D3D12_COMMAND_LIST_TYPE type)
{
    std::lock_guard<std::mutex> lock(sm_RecorderAllocationMutex);
    return sm_RecorderPool[type].size();
}

// ---------------------------------------------------------------------------
// CommandRecorder

CommandRecorder::CommandRecorder(D3D12_COMMAND_LIST_TYPE type)
    : m_ViewHeap(this, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV), m_SamplerHeap(this, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER),
      m_CpuLinearAllocator(kCpuWritable), m_GpuLinearAllocator(kGpuExclusive), m_Type(type)
{
}

// Releases only the command list; the allocator was returned to its queue in Finish.
CommandRecorder::~CommandRecorder()
{
    if (m_CommandList != nullptr)
        m_CommandList->Release();
}

// Tears down the linear allocator pages, then the descriptor heap pools, then the recorders.
void CommandRecorder::DestroyAll()
{
    LinearAllocator::DestroyAll();
    DescriptorHeapPool::DestroyAll();
    RecorderPool::DestroyAll();
}

// A profiler scope is pushed only for a non-empty name; Finish pops it under the same test, so the
// two stay paired.
CommandRecorder& CommandRecorder::BeginOfType(D3D12_COMMAND_LIST_TYPE type, const std::wstring& name)
{
    CommandRecorder* recorder = RecorderPool::Allocate(type);
    recorder->m_Name = name;
    if (!name.empty())
        Profiler::PushScope(name, recorder);
    return *recorder;
}

CommandRecorder& CommandRecorder::Begin(const std::wstring& name)
{
    return BeginOfType(D3D12_COMMAND_LIST_TYPE_DIRECT, name);
}

// With async false the recorder records on the direct queue, and otherwise on the compute queue.
ComputeRecorder& ComputeRecorder::Begin(const std::wstring& name, bool async)
{
    const D3D12_COMMAND_LIST_TYPE type = async ? D3D12_COMMAND_LIST_TYPE_COMPUTE : D3D12_COMMAND_LIST_TYPE_DIRECT;
    return BeginOfType(type, name).GetComputeRecorder();
}

void CommandRecorder::ClearCachedBindings()
{
    m_CurGraphicsRootSignature = nullptr;
    m_CurGraphicsPipelineState = nullptr;
    m_CurComputeRootSignature = nullptr;
    m_CurComputePipelineState = nullptr;
}

// Pending barriers are flushed first so they are part of the submitted list. The returned fence
// value carries the queue type in its top bits, so WaitForFence and completion checks can find the
// right queue.
uint64_t CommandRecorder::Finish(bool waitForCompletion)
{
    FlushBarriers();
    if (!m_Name.empty())
        Profiler::PopScope(this);

    CommandQueue& queue = Graphics::QueueManager.QueueOfType(m_Type);
    const uint64_t fenceValue = queue.ExecuteCommandList(m_CommandList);
    // Tagging the allocator with the fence value lets the pool reset it only after the GPU has
    // passed that fence.
    queue.ReturnAllocator(fenceValue, m_CurrentAllocator);
    m_CurrentAllocator = nullptr;

    // Staging pages and descriptor heaps used by this list are retired against the same fence, so
    // they are not reused while the GPU may still read them.
    m_CpuLinearAllocator.RecycleRetiredPages(fenceValue);
    m_GpuLinearAllocator.RecycleRetiredPages(fenceValue);
    m_ViewHeap.RecycleRetiredHeaps(fenceValue);
    m_SamplerHeap.RecycleRetiredHeaps(fenceValue);

    if (waitForCompletion)
        Graphics::QueueManager.WaitForFence(fenceValue);

    // The recorder must not be used after this call, because another caller may get it from the
    // pool.
    RecorderPool::Free(this);
    return fenceValue;
}

// Submits the list recorded so far but keeps the recorder open, resetting the list onto the same
// allocator.
uint64_t CommandRecorder::Flush(bool waitForCompletion)
{
    FlushBarriers();

    const uint64_t fenceValue = Graphics::QueueManager.QueueOfType(m_Type).ExecuteCommandList(m_CommandList);
    if (waitForCompletion)
        Graphics::QueueManager.WaitForFence(fenceValue);

    // Reset with a null initial state drops all list state, so the cached root signatures,
    // pipeline states and descriptor heaps are set again. If both a graphics and a compute
    // pipeline are cached, the compute one is set last and is the one bound.
    m_CommandList->Reset(m_CurrentAllocator, nullptr);
    if (m_CurGraphicsRootSignature != nullptr) {
        m_CommandList->SetGraphicsRootSignature(m_CurGraphicsRootSignature);
        if (m_CurGraphicsPipelineState != nullptr)
            m_CommandList->SetPipelineState(m_CurGraphicsPipelineState);
    }
    if (m_CurComputeRootSignature != nullptr) {
        m_CommandList->SetComputeRootSignature(m_CurComputeRootSignature);
        if (m_CurComputePipelineState != nullptr)
            m_CommandList->SetPipelineState(m_CurComputePipelineState);
    }
    BindDescriptorHeaps();
    return fenceValue;
}

// The buffer holds at most kMaxPendingBarriers entries; reaching that count flushes at once, so
// the next append always has room.
void CommandRecorder::AppendBarrier(const D3D12_RESOURCE_BARRIER& barrier, bool flushImmediate)
{
    m_ResourceBarrierBuffer[m_NumBarriersToFlush++] = barrier;
    if (flushImmediate || m_NumBarriersToFlush == kMaxPendingBarriers)
        FlushBarriers();
}

// Tracks state in resource.m_UsageState at record time, so the recorded state changes are the
// order in which the resource is used.
void CommandRecorder::Transition(GpuResource& resource, D3D12_RESOURCE_STATES newState, bool flushImmediate)
{
    const D3D12_RESOURCE_STATES oldState = resource.m_UsageState;
    D3D12_RESOURCE_BARRIER barrier = {};

    // The tracked state is updated as soon as the barrier is queued, before it is flushed, so a
    // later Transition builds on the new state.
    if (oldState != newState) {
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
        barrier.Transition.pResource = resource.GetResource();
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barrier.Transition.StateBefore = oldState;
        barrier.Transition.StateAfter = newState;
        resource.m_UsageState = newState;
        AppendBarrier(barrier, flushImmediate);
        return;
    }

    // A resource already in UNORDERED_ACCESS gets a UAV barrier, which orders one unordered-access
    // use after the previous one.
    if (newState == D3D12_RESOURCE_STATE_UNORDERED_ACCESS) {
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        barrier.UAV.pResource = resource.GetResource();
        AppendBarrier(barrier, flushImmediate);
        return;
    }

    // No barrier is needed, but flushImmediate still pushes out any barriers already pending.
    if (flushImmediate)
        FlushBarriers();
}

void CommandRecorder::InsertUavBarrier(GpuResource& resource, bool flushImmediate)
{
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    barrier.UAV.pResource = resource.GetResource();
    AppendBarrier(barrier, flushImmediate);
}

void CommandRecorder::FlushBarriers()
{
    if (m_NumBarriersToFlush == 0)
        return;
    // Sends all queued barriers in a single ResourceBarrier call.
    m_CommandList->ResourceBarrier(m_NumBarriersToFlush, m_ResourceBarrierBuffer);
    m_NumBarriersToFlush = 0;
}

// Redundant sets are skipped. A change rebinds all heaps, because SetDescriptorHeaps replaces
// every bound heap at once.
void CommandRecorder::SetDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE heapType, ID3D12DescriptorHeap* heap)
{
    if (m_CurrentDescriptorHeaps[heapType] == heap)
        return;
    m_CurrentDescriptorHeaps[heapType] = heap;
    BindDescriptorHeaps();
}

void CommandRecorder::BindDescriptorHeaps()
{
    // Packs the non-null heaps into one array. With none set, SetDescriptorHeaps is not called at
    // all.
    ID3D12DescriptorHeap* heaps[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES];
    UINT count = 0;
    for (ID3D12DescriptorHeap* heap : m_CurrentDescriptorHeaps) {
        if (heap != nullptr)
            heaps[count++] = heap;
    }
    if (count > 0)
        m_CommandList->SetDescriptorHeaps(count, heaps);
}

// Copies staged descriptors into the shader-visible heaps and binds the tables; DrawInstanced and
// DrawIndexedInstanced call this before each draw.
void CommandRecorder::CommitGraphicsTables()
{
    m_ViewHeap.CommitGraphicsTables(m_CommandList);
    m_SamplerHeap.CommitGraphicsTables(m_CommandList);
}

void CommandRecorder::CommitComputeTables()
{
    m_ViewHeap.CommitComputeTables(m_CommandList);
    m_SamplerHeap.CommitComputeTables(m_CommandList);
}

void CommandRecorder::CopyBufferRange(GpuResource& dest, uint64_t destOffset, GpuResource& source,
                                      uint64_t sourceOffset, uint64_t byteCount)
{
    // Upload pages stay readable, so only the destination moves.
    Transition(dest, D3D12_RESOURCE_STATE_COPY_DEST);
    // The copy must come after the COPY_DEST barrier, so the pending barriers are flushed first.
    FlushBarriers();
    m_CommandList->CopyBufferRegion(dest.GetResource(), destOffset, source.GetResource(), sourceOffset, byteCount);
}

void CommandRecorder::CopySubresource(GpuResource& dest, UINT destIndex, GpuResource& source, UINT sourceIndex)
{
    // No transitions are recorded here; both resources must already be in copy states, and only
    // pending barriers are flushed.
    FlushBarriers();
    const D3D12_TEXTURE_COPY_LOCATION destLocation = SubresourceLocation(dest.GetResource(), destIndex);
    const D3D12_TEXTURE_COPY_LOCATION sourceLocation = SubresourceLocation(source.GetResource(), sourceIndex);
    m_CommandList->CopyTextureRegion(&destLocation, 0, 0, 0, &sourceLocation, nullptr);
}

void CommandRecorder::FillBuffer(GpuResource& dest, uint64_t destOffset, uint32_t value, uint64_t byteCount)
{
    // Staging memory comes from the CPU-writable linear allocator and stays valid until Finish
    // retires its page against the list's fence.
    const LinearAllocation staging = m_CpuLinearAllocator.Allocate(byteCount, kBufferFillAlignment);
    // No staging memory: the allocator has said so, and nothing is copied.
    if (staging.cpuAddress == nullptr)
        return;
    // The 32-bit value is repeated four times to fill one 16-byte block.
    const uint32_t pattern[4] = {value, value, value, value};
    // The staging range is 512-aligned in size, so the last block stays inside it.
    StreamingFill(staging.cpuAddress, pattern, (byteCount + kBlockSize - 1) / kBlockSize);
    CopyBufferRange(dest, destOffset, *staging.page, staging.offset, byteCount);
}

void CommandRecorder::WriteBuffer(GpuResource& dest, uint64_t destOffset, const void* data, uint64_t byteCount)
{
    const LinearAllocation staging = m_CpuLinearAllocator.Allocate(byteCount, kBufferFillAlignment);
    if (staging.cpuAddress == nullptr)
        return;
    StreamingCopyBytes(staging.cpuAddress, data, byteCount);
    CopyBufferRange(dest, destOffset, *staging.page, staging.offset, byteCount);
}

// Runs on its own direct recorder and waits for completion, so dest holds the data and is in
// GENERIC_READ when this returns.
void CommandRecorder::UploadBuffer(GpuResource& dest, const void* data, size_t byteCount, size_t destOffset)
{
    CommandRecorder& recorder = Begin();
    const LinearAllocation staging = recorder.m_CpuLinearAllocator.Allocate(byteCount, kConstantAlignment);
    // Without staging memory the empty recorder is still finished, so it returns to the pool and
    // its profiler scope stays balanced.
    if (staging.cpuAddress == nullptr) {
        recorder.Finish();
        return;
    }
    StreamingCopyBytes(staging.cpuAddress, data, byteCount);

    // Flushing immediately places the COPY_DEST barrier before the copy, and the GENERIC_READ
    // barrier after it.
    recorder.Transition(dest, D3D12_RESOURCE_STATE_COPY_DEST, true);
    recorder.m_CommandList->CopyBufferRegion(dest.GetResource(), destOffset, staging.page->GetResource(),
                                             staging.offset, byteCount);
    recorder.Transition(dest, D3D12_RESOURCE_STATE_GENERIC_READ, true);
    recorder.Finish(true);
}

// Returns true only if staging memory was found and UpdateSubresources reported a non-zero
// required size, meaning the copies were recorded.
bool CommandRecorder::UploadTexture(GpuResource& dest, UINT subresourceCount, const D3D12_SUBRESOURCE_DATA* data)
{
    const D3D12_RESOURCE_DESC desc = dest.GetResource()->GetDesc();
    UINT64 totalSize = 0;
    // Asks the device for the total staging bytes needed by subresources 0 to subresourceCount - 1
    // at offset 0.
    Graphics::Device->GetCopyableFootprints(&desc, 0, subresourceCount, 0, nullptr, nullptr, nullptr, &totalSize);

    CommandRecorder& recorder = Begin();
    const LinearAllocation staging = recorder.m_CpuLinearAllocator.Allocate(totalSize, kConstantAlignment);
    // UpdateSubresources lays the data out in the staging page and records one copy for each
    // subresource.
    const UINT64 copied = staging.cpuAddress == nullptr
                              ? 0
                              : UpdateSubresources(recorder.m_CommandList, dest.GetResource(),
                                                   staging.page->GetResource(), staging.offset, 0, subresourceCount,
                                                   data);

    recorder.Transition(dest, D3D12_RESOURCE_STATE_GENERIC_READ);
    recorder.Finish(true);
    return copied != 0;
}

// Copies every mip of source, as subresources 0 to mipCount - 1, into one array slice of
// textureArray, then waits for completion.
void CommandRecorder::CopyTextureSlice(GpuResource& textureArray, UINT sliceIndex, GpuResource& source)
{
    CommandRecorder& recorder = Begin();
    recorder.Transition(textureArray, D3D12_RESOURCE_STATE_COPY_DEST);
    recorder.FlushBarriers();

    const UINT mipCount = textureArray.GetResource()->GetDesc().MipLevels;
    for (UINT mip = 0; mip < mipCount; ++mip) {
        // D3D12 numbers subresources as mip plus slice times mip count: with 4 mips, slice 2 mip 1
        // is subresource 9.
        const D3D12_TEXTURE_COPY_LOCATION destLocation =
            SubresourceLocation(textureArray.GetResource(), sliceIndex * mipCount + mip);
        const D3D12_TEXTURE_COPY_LOCATION sourceLocation = SubresourceLocation(source.GetResource(), mip);
        recorder.m_CommandList->CopyTextureRegion(&destLocation, 0, 0, 0, &sourceLocation, nullptr);
    }

    recorder.Transition(textureArray, D3D12_RESOURCE_STATE_GENERIC_READ);
    recorder.Finish(true);
}

// ---------------------------------------------------------------------------
// GraphicsRecorder

namespace {

// Packs the descriptor-table bitmap, sampler-table bitmap and table sizes of a root signature for
// the table caches.
RootTableLayout TableLayoutOf(const ShaderRootSignature& rootSignature)
{
    return {rootSignature.GetDescriptorTableBitmap(), rootSignature.GetSamplerTableBitmap(),
            rootSignature.GetDescriptorTableSizes()};
}

} // namespace

void GraphicsRecorder::SetRootSignature(const ShaderRootSignature& rootSignature)
{
    SetRootSignature(rootSignature.GetSignature(), TableLayoutOf(rootSignature));
}

void GraphicsRecorder::SetPipelineState(const GraphicsPipeline& pipeline)
{
    SetPipelineState(pipeline.GetPipelineStateObject());
}

void GraphicsRecorder::ClearColor(ColorBuffer& target) { ClearColor(target.GetRtv(), target.GetClearColor()); }

void GraphicsRecorder::ClearDepth(DepthBuffer& target)
{
    ClearDepth(target.GetDsv(), target.GetClearDepth(), target.GetClearStencil());
}

// A new root signature changes the table layout, so both the view and sampler graphics table
// caches are laid out again; the pointer is cached for the skip test and for Flush.
void GraphicsRecorder::SetRootSignature(ID3D12RootSignature* rootSignature, const RootTableLayout& layout)
{
    if (rootSignature == m_CurGraphicsRootSignature)
        return;
    m_CommandList->SetGraphicsRootSignature(rootSignature);
    m_CurGraphicsRootSignature = rootSignature;
    m_ViewHeap.GraphicsTables().LayoutForRootSignature(m_ViewHeap.GetHeapType(), layout.descriptorTableBitmap,
                                                       layout.samplerTableBitmap, layout.descriptorCounts);
    m_SamplerHeap.GraphicsTables().LayoutForRootSignature(m_SamplerHeap.GetHeapType(), layout.descriptorTableBitmap,
                                                          layout.samplerTableBitmap, layout.descriptorCounts);
}

void GraphicsRecorder::SetPipelineState(ID3D12PipelineState* pipelineState)
{
    if (pipelineState == m_CurGraphicsPipelineState)
        return;
    m_CommandList->SetPipelineState(pipelineState);
    m_CurGraphicsPipelineState = pipelineState;
}

void GraphicsRecorder::SetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology)
{
    m_CommandList->IASetPrimitiveTopology(topology);
}

void GraphicsRecorder::SetVertexBuffer(UINT slot, const D3D12_VERTEX_BUFFER_VIEW& view)
{
    m_CommandList->IASetVertexBuffers(slot, 1, &view);
}

void GraphicsRecorder::SetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW& view) { m_CommandList->IASetIndexBuffer(&view); }

// The data is copied now, so the caller's memory may change after the call; each call takes fresh
// 256-aligned memory and binds it as a root CBV. Without staging memory nothing is bound.
void GraphicsRecorder::SetConstantBuffer(UINT rootIndex, const void* data, size_t byteSize)
{
    const LinearAllocation constants = m_CpuLinearAllocator.Allocate(byteSize, kConstantAlignment);
    if (constants.cpuAddress == nullptr)
        return;
    std::memcpy(constants.cpuAddress, data, byteSize);
    m_CommandList->SetGraphicsRootConstantBufferView(rootIndex, constants.gpuAddress);
}

void GraphicsRecorder::SetRootConstants(UINT rootIndex, UINT valueCount, const void* values)
{
    m_CommandList->SetGraphicsRoot32BitConstants(rootIndex, valueCount, values, 0);
}

// Only stages the handles; they reach the GPU at the next draw through CommitGraphicsTables.
void GraphicsRecorder::StageDescriptors(UINT rootIndex, UINT offset, UINT count,
                                        const D3D12_CPU_DESCRIPTOR_HANDLE* handles)
{
    m_ViewHeap.GraphicsTables().Stage(rootIndex, offset, count, handles);
}

// Pads the buffer to a multiple of 16 bytes and zeroes the padding. Example: 3 vertices of 12
// bytes give 36 bytes, rounded to 48, so 12 bytes are zeroed.
void GraphicsRecorder::SetDynamicVertexBuffer(UINT slot, size_t vertexCount, size_t vertexStride, const void* data)
{
    const size_t dataSize = vertexCount * vertexStride;
    const size_t bufferSize = (dataSize + kBlockSize - 1) & ~(kBlockSize - 1);
    const LinearAllocation vertices = m_CpuLinearAllocator.Allocate(bufferSize, kConstantAlignment);
    if (vertices.cpuAddress == nullptr)
        return;
    StreamingCopyBytes(vertices.cpuAddress, data, dataSize);
    std::memset(static_cast<uint8_t*>(vertices.cpuAddress) + dataSize, 0, bufferSize - dataSize);

    D3D12_VERTEX_BUFFER_VIEW view = {};
    view.BufferLocation = vertices.gpuAddress;
    view.SizeInBytes = static_cast<UINT>(bufferSize);
    view.StrideInBytes = static_cast<UINT>(vertexStride);
    m_CommandList->IASetVertexBuffers(slot, 1, &view);
}

void GraphicsRecorder::SetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* renderTargets)
{
    m_CommandList->OMSetRenderTargets(count, renderTargets, FALSE, nullptr);
}

void GraphicsRecorder::SetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* renderTargets,
                                        D3D12_CPU_DESCRIPTOR_HANDLE depthStencil)
{
    m_CommandList->OMSetRenderTargets(count, renderTargets, FALSE, &depthStencil);
}

void GraphicsRecorder::SetViewport(float x, float y, float width, float height, float minDepth, float maxDepth)
{
    const D3D12_VIEWPORT viewport = {x, y, width, height, minDepth, maxDepth};
    m_CommandList->RSSetViewports(1, &viewport);
}

void GraphicsRecorder::SetScissor(const D3D12_RECT& rect) { m_CommandList->RSSetScissorRects(1, &rect); }

// The scissor rectangle is exclusive at right and bottom: x 10 with width 100 gives right 110.
void GraphicsRecorder::SetViewportAndScissor(UINT x, UINT y, UINT width, UINT height)
{
    SetViewport(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
    const D3D12_RECT rect = {static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width),
                             static_cast<LONG>(y + height)};
    SetScissor(rect);
}

void GraphicsRecorder::SetViewportAndScissor(const D3D12_VIEWPORT& viewport, const D3D12_RECT& rect)
{
    m_CommandList->RSSetViewports(1, &viewport);
    m_CommandList->RSSetScissorRects(1, &rect);
}

void GraphicsRecorder::ClearColor(D3D12_CPU_DESCRIPTOR_HANDLE renderTarget, const float color[4])
{
    m_CommandList->ClearRenderTargetView(renderTarget, color, 0, nullptr);
}

// Only the depth plane is cleared: the flag is DEPTH alone, so the stencil value has no effect.
void GraphicsRecorder::ClearDepth(D3D12_CPU_DESCRIPTOR_HANDLE depthStencil, float depth, uint8_t stencil)
{
    m_CommandList->ClearDepthStencilView(depthStencil, D3D12_CLEAR_FLAG_DEPTH, depth, stencil, 0, nullptr);
}

void GraphicsRecorder::Draw(UINT vertexCount, UINT firstVertex) { DrawInstanced(vertexCount, 1, firstVertex, 0); }

// Barriers and staged descriptor tables are committed before the draw so that it sees both.
void GraphicsRecorder::DrawInstanced(UINT vertexCount, UINT instanceCount, UINT firstVertex, UINT firstInstance)
{
    FlushBarriers();
    CommitGraphicsTables();
    m_CommandList->DrawInstanced(vertexCount, instanceCount, firstVertex, firstInstance);
}

void GraphicsRecorder::DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT firstIndex, INT baseVertex,
                                            UINT firstInstance)
{
    FlushBarriers();
    CommitGraphicsTables();
    m_CommandList->DrawIndexedInstanced(indexCount, instanceCount, firstIndex, baseVertex, firstInstance);
}

// ---------------------------------------------------------------------------
// ComputeRecorder

void ComputeRecorder::SetRootSignature(const ShaderRootSignature& rootSignature)
{
    SetRootSignature(rootSignature.GetSignature(), TableLayoutOf(rootSignature));
}

void ComputeRecorder::SetPipelineState(const ComputePipeline& pipeline)
{
    SetPipelineState(pipeline.GetPipelineStateObject());
}

void ComputeRecorder::ClearUav(GpuBuffer& buffer) { ClearUav(buffer, buffer.GetUav()); }

// Same caching and table re-layout as the graphics version, kept in the compute slots and compute
// table caches.
void ComputeRecorder::SetRootSignature(ID3D12RootSignature* rootSignature, const RootTableLayout& layout)
{
    if (rootSignature == m_CurComputeRootSignature)
        return;
    m_CommandList->SetComputeRootSignature(rootSignature);
    m_CurComputeRootSignature = rootSignature;
    m_ViewHeap.ComputeTables().LayoutForRootSignature(m_ViewHeap.GetHeapType(), layout.descriptorTableBitmap,
                                                      layout.samplerTableBitmap, layout.descriptorCounts);
    m_SamplerHeap.ComputeTables().LayoutForRootSignature(m_SamplerHeap.GetHeapType(), layout.descriptorTableBitmap,
                                                         layout.samplerTableBitmap, layout.descriptorCounts);
}

void ComputeRecorder::SetPipelineState(ID3D12PipelineState* pipelineState)
{
    if (pipelineState == m_CurComputePipelineState)
        return;
    m_CommandList->SetPipelineState(pipelineState);
    m_CurComputePipelineState = pipelineState;
}

void ComputeRecorder::SetConstantBuffer(UINT rootIndex, const void* data, size_t byteSize)
{
    const LinearAllocation constants = m_CpuLinearAllocator.Allocate(byteSize, kConstantAlignment);
    if (constants.cpuAddress == nullptr)
        return;
    std::memcpy(constants.cpuAddress, data, byteSize);
    m_CommandList->SetComputeRootConstantBufferView(rootIndex, constants.gpuAddress);
}

void ComputeRecorder::SetRootConstants(UINT rootIndex, UINT valueCount, const void* values)
{
    m_CommandList->SetComputeRoot32BitConstants(rootIndex, valueCount, values, 0);
}

void ComputeRecorder::StageDescriptors(UINT rootIndex, UINT offset, UINT count,
                                       const D3D12_CPU_DESCRIPTOR_HANDLE* handles)
{
    m_ViewHeap.ComputeTables().Stage(rootIndex, offset, count, handles);
}

// ClearUnorderedAccessViewUint needs the descriptor both in a shader-visible heap and as a CPU
// handle, so the UAV is first copied into the view heap. The whole resource is cleared to zero,
// since no rectangles are passed.
void ComputeRecorder::ClearUav(GpuResource& buffer, D3D12_CPU_DESCRIPTOR_HANDLE uav)
{
    const D3D12_GPU_DESCRIPTOR_HANDLE shaderVisible = m_ViewHeap.CopyOneDescriptor(uav);
    // No shader-visible heap: the clear cannot be recorded.
    if (shaderVisible.ptr == kUnsetDescriptorHandle)
        return;
    const UINT zero[4] = {0, 0, 0, 0};
    m_CommandList->ClearUnorderedAccessViewUint(shaderVisible, uav, buffer.GetResource(), zero, 0, nullptr);
}

void ComputeRecorder::Dispatch(UINT groupCountX, UINT groupCountY, UINT groupCountZ)
{
    FlushBarriers();
    CommitComputeTables();
    m_CommandList->Dispatch(groupCountX, groupCountY, groupCountZ);
}

// Rounds thread counts up to whole groups: 1000 threads in groups of 16 give 63 groups (1008
// threads). The group sizes must not be zero.
void ComputeRecorder::Dispatch2D(UINT threadCountX, UINT threadCountY, UINT groupSizeX, UINT groupSizeY)
{
    Dispatch(DivideRoundingUp(threadCountX, groupSizeX), DivideRoundingUp(threadCountY, groupSizeY), 1);
}

// Runs one command from argumentBuffer at argumentOffset, with no count buffer, after flushing
// barriers and committing compute tables.
void ComputeRecorder::ExecuteIndirect(ID3D12CommandSignature* commandSignature, GpuResource& argumentBuffer,
                                      uint64_t argumentOffset)
{
    FlushBarriers();
    CommitComputeTables();
    m_CommandList->ExecuteIndirect(commandSignature, 1, argumentBuffer.GetResource(), argumentOffset, nullptr, 0);
}
