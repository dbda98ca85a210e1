/*
 * Creates GPU-local committed buffers, writes their shader-resource and unordered-access views,
 * and holds back the freeing of dropped resources until the GPU is done with them. Destroy on a
 * buffer moves its resource into a mutex-guarded retired list. That list records the last fence
 * value issued on each of the graphics, compute and copy queues. Entries leave the list when every
 * queue has passed its value, or all at once when any queue is not ready. Create retires the old
 * resource, makes the new one, optionally uploads data and then calls the kind-specific
 * CreateViews. CreateViews reuses the same descriptor slots, so handles given out earlier see the
 * new buffer.
 */
#include "engine/resources/GpuBuffer.h"

#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT kNodeMask = 1;
constexpr uint32_t kRawElementSize = 4;
constexpr uint32_t kCounterSize = 4;
// One slot per queue returned by Queues(): graphics, compute and copy, in that order.
constexpr int kQueueCount = 3;

// The last fence value each queue had signalled when the resource was dropped.
struct RetiredResource {
    ComPtr<ID3D12Resource> resource;
    uint64_t fenceValues[kQueueCount];
};

std::mutex s_RetiredMutex;
std::vector<RetiredResource> s_Retired;

// The queue addresses are read from the queue manager once, on the first call, and reused after
// that.
CommandQueue* const* Queues()
{
    static CommandQueue* const queues[kQueueCount] = {&Graphics::QueueManager.GetGraphicsQueue(),
                                            &Graphics::QueueManager.GetComputeQueue(),
                                            &Graphics::QueueManager.GetCopyQueue()};
    return queues;
}

// A single queue that is not ready counts as no queues running, which makes the retired list
// release everything.
bool QueuesRunning()
{
    for (int i = 0; i < kQueueCount; ++i) {
        if (!Queues()[i]->IsReady())
            return false;
    }
    return true;
}

// Predicate for erase_if: a resource can go only when all three queues have reached the fence
// values recorded for them.
bool WorkCompleted(const RetiredResource& retired)
{
    for (int i = 0; i < kQueueCount; ++i) {
        if (!Queues()[i]->IsFenceDone(retired.fenceValues[i]))
            return false;
    }
    return true;
}

// The caller must hold s_RetiredMutex; every public entry point below takes it first.
void ReleaseCompletedLocked()
{
    if (!QueuesRunning()) {
        s_Retired.clear();
        return;
    }
    std::erase_if(s_Retired, WorkCompleted);
}

D3D12_RESOURCE_DESC BufferDescription(uint64_t width, D3D12_RESOURCE_FLAGS flags)
{
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Alignment = 0;
    desc.Width = width;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = flags;
    return desc;
}

D3D12_HEAP_PROPERTIES DefaultHeap()
{
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    heap.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    heap.CreationNodeMask = kNodeMask;
    heap.VisibleNodeMask = kNodeMask;
    return heap;
}

D3D12_SHADER_RESOURCE_VIEW_DESC BufferSrvDescription(DXGI_FORMAT format, uint32_t elements, uint32_t stride,
                                                     D3D12_BUFFER_SRV_FLAGS flags)
{
    D3D12_SHADER_RESOURCE_VIEW_DESC desc = {};
    desc.Format = format;
    desc.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    desc.Buffer.FirstElement = 0;
    desc.Buffer.NumElements = elements;
    desc.Buffer.StructureByteStride = stride;
    desc.Buffer.Flags = flags;
    return desc;
}

D3D12_UNORDERED_ACCESS_VIEW_DESC BufferUavDescription(DXGI_FORMAT format, uint32_t elements, uint32_t stride,
                                                      D3D12_BUFFER_UAV_FLAGS flags)
{
    D3D12_UNORDERED_ACCESS_VIEW_DESC desc = {};
    desc.Format = format;
    desc.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    desc.Buffer.FirstElement = 0;
    desc.Buffer.NumElements = elements;
    desc.Buffer.StructureByteStride = stride;
    desc.Buffer.CounterOffsetInBytes = 0;
    desc.Buffer.Flags = flags;
    return desc;
}

} // namespace

// ---------------------------------------------------------------------------
// RetiredResources

namespace RetiredResources {

void Retire(ComPtr<ID3D12Resource>&& resource)
{
    // Moving into a local empties the caller's pointer at once, and the reference drops on return
    // if the resource is not listed.
    ComPtr<ID3D12Resource> dropped = std::move(resource);
    // An empty pointer, such as from a buffer that was never created, is ignored.
    if (!dropped)
        return;

    std::lock_guard<std::mutex> lock(s_RetiredMutex);
    // When a queue is not ready the resource is not listed and is released as dropped goes out of
    // scope.
    if (QueuesRunning()) {
        RetiredResource retired = {std::move(dropped), {}};
        for (int i = 0; i < kQueueCount; ++i)
            retired.fenceValues[i] = Queues()[i]->GetNextFenceValue() - 1;
        s_Retired.push_back(std::move(retired));
    }
    // Also frees this one right away when its queues are already idle.
    ReleaseCompletedLocked();
}

void ReleaseCompleted()
{
    std::lock_guard<std::mutex> lock(s_RetiredMutex);
    ReleaseCompletedLocked();
}

void ReleaseAll()
{
    std::lock_guard<std::mutex> lock(s_RetiredMutex);
    s_Retired.clear();
}

size_t PendingCount()
{
    std::lock_guard<std::mutex> lock(s_RetiredMutex);
    return s_Retired.size();
}

} // namespace RetiredResources

// ---------------------------------------------------------------------------
// GpuBuffer

GpuBuffer::~GpuBuffer()
{
    // Process-wide buffers die after the queues; nothing can retire then.
    GpuResource::Destroy();
}

// Create calls this before each re-creation, so an old buffer the GPU may still read waits in the
// retired list. Views and element counts are left for Create to overwrite.
void GpuBuffer::Destroy()
{
    RetiredResources::Retire(std::move(m_pResource));
    m_pResource = nullptr;
    m_GpuVirtualAddress = 0;
}

bool GpuBuffer::Create(const std::wstring& /*name*/, uint32_t elementCount, uint32_t elementSize,
                       const void* initialData)
{
    Destroy();

    // The product is formed in 64 bits so it cannot wrap. For example, 0x10000000 elements of 32
    // bytes give 8 GiB, which fails the check below and leaves a zero-size buffer without a
    // resource, so Create returns false.
    const uint64_t byteCount = static_cast<uint64_t>(elementCount) * elementSize;
    // Views and copies address the buffer with 32-bit sizes; a larger one gets empty views.
    const bool fits = byteCount <= std::numeric_limits<uint32_t>::max();
    m_ElementCount = fits ? elementCount : 0;
    m_ElementSize = elementSize;
    m_BufferSize = fits ? byteCount : 0;
    // A new committed buffer starts in COMMON, matching the initial state passed to the device.
    m_UsageState = D3D12_RESOURCE_STATE_COMMON;

    if (fits) {
        const D3D12_HEAP_PROPERTIES heap = DefaultHeap();
        const D3D12_RESOURCE_DESC desc = BufferDescription(m_BufferSize, m_ResourceFlags);
        Graphics::Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                                  nullptr, IID_PPV_ARGS(&m_pResource));
    }
    const bool created = m_pResource != nullptr;
    if (created) {
        m_GpuVirtualAddress = m_pResource->GetGPUVirtualAddress();
        // Initial data is copied only into a buffer that exists; with no resource it is ignored.
        if (initialData != nullptr)
            CommandRecorder::UploadBuffer(*this, initialData, m_BufferSize);
    }

    // Handles kept from heaps released since went with them.
    if (m_HeapGeneration != CpuDescriptorAllocator::HeapGeneration()) {
        m_SRV = UnsetCpuHandle();
        m_UAV = UnsetCpuHandle();
        m_HeapGeneration = CpuDescriptorAllocator::HeapGeneration();
    }
    // Without a resource the views become null views, so none still names the old one.
    CreateViews();
    return created;
}

// Keeping an existing handle means re-creation rewrites the same descriptor slot, so handles
// already given out see the new view. Only an unset handle gets a fresh CBV/SRV/UAV descriptor.
D3D12_CPU_DESCRIPTOR_HANDLE GpuBuffer::TakeViewHandleIfUnset(D3D12_CPU_DESCRIPTOR_HANDLE handle)
{
    if (!IsUnset(handle))
        return handle;
    return Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV].Allocate(1);
}

// ---------------------------------------------------------------------------
// The kinds

void ByteAddressBuffer::CreateViews()
{
    // Raw views count 4-byte words and the division truncates: 1000 bytes give 250 words, and so
    // do 1002 bytes.
    const uint32_t elements = static_cast<uint32_t>(m_BufferSize / kRawElementSize);

    // Raw access uses the R32_TYPELESS format, a zero stride and the RAW flag on both views.
    const D3D12_SHADER_RESOURCE_VIEW_DESC srv =
        BufferSrvDescription(DXGI_FORMAT_R32_TYPELESS, elements, 0, D3D12_BUFFER_SRV_FLAG_RAW);
    m_SRV = TakeViewHandleIfUnset(m_SRV);
    Graphics::Device->CreateShaderResourceView(m_pResource.Get(), &srv, m_SRV);

    const D3D12_UNORDERED_ACCESS_VIEW_DESC uav =
        BufferUavDescription(DXGI_FORMAT_R32_TYPELESS, elements, 0, D3D12_BUFFER_UAV_FLAG_RAW);
    m_UAV = TakeViewHandleIfUnset(m_UAV);
    Graphics::Device->CreateUnorderedAccessView(m_pResource.Get(), nullptr, &uav, m_UAV);
}

// Like the base destructor, this drops the counter resource directly instead of retiring it.
StructuredBuffer::~StructuredBuffer()
{
    m_CounterBuffer.GpuResource::Destroy();
}

void StructuredBuffer::Destroy()
{
    // The counter is retired along with the main buffer, so the two leave together.
    m_CounterBuffer.Destroy();
    GpuBuffer::Destroy();
}

D3D12_CPU_DESCRIPTOR_HANDLE StructuredBuffer::GetCounterSrv(CommandRecorder& recorder)
{
    // The transition is recorded before the handle is returned, so the view is used with the
    // counter in GENERIC_READ.
    recorder.Transition(m_CounterBuffer, D3D12_RESOURCE_STATE_GENERIC_READ);
    return m_CounterBuffer.GetSrv();
}

void StructuredBuffer::CreateViews()
{
    const D3D12_SHADER_RESOURCE_VIEW_DESC srv =
        BufferSrvDescription(DXGI_FORMAT_UNKNOWN, m_ElementCount, m_ElementSize, D3D12_BUFFER_SRV_FLAG_NONE);
    m_SRV = TakeViewHandleIfUnset(m_SRV);
    Graphics::Device->CreateShaderResourceView(m_pResource.Get(), &srv, m_SRV);

    // The counter is remade on every re-creation, which retires the previous one. It must exist
    // before the UAV below names it as its counter resource at offset 0.
    m_CounterBuffer.Create(L"StructuredBuffer::Counter", 1, kCounterSize);

    const D3D12_UNORDERED_ACCESS_VIEW_DESC uav =
        BufferUavDescription(DXGI_FORMAT_UNKNOWN, m_ElementCount, m_ElementSize, D3D12_BUFFER_UAV_FLAG_NONE);
    m_UAV = TakeViewHandleIfUnset(m_UAV);
    // Passing the counter resource here ties this UAV's hidden counter to the 4-byte counter
    // buffer.
    Graphics::Device->CreateUnorderedAccessView(m_pResource.Get(), m_CounterBuffer.GetResource(), &uav, m_UAV);
}

// The element layout comes from m_DataFormat, so the stride is 0 and no raw flag is set.
void TypedBuffer::CreateViews()
{
    const D3D12_SHADER_RESOURCE_VIEW_DESC srv =
        BufferSrvDescription(m_DataFormat, m_ElementCount, 0, D3D12_BUFFER_SRV_FLAG_NONE);
    m_SRV = TakeViewHandleIfUnset(m_SRV);
    Graphics::Device->CreateShaderResourceView(m_pResource.Get(), &srv, m_SRV);

    const D3D12_UNORDERED_ACCESS_VIEW_DESC uav =
        BufferUavDescription(m_DataFormat, m_ElementCount, 0, D3D12_BUFFER_UAV_FLAG_NONE);
    m_UAV = TakeViewHandleIfUnset(m_UAV);
    Graphics::Device->CreateUnorderedAccessView(m_pResource.Get(), nullptr, &uav, m_UAV);
}
