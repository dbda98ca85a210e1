/*
 * Hands out shader-visible descriptor heaps from a mutex-guarded pool with two kinds, views and
 * samplers, and fills one recorder's current heap from the front. A commit reserves one contiguous
 * range for the stale tables. If a commit or a single copy would pass the heap's end, the heap is
 * retired, every staged table is marked stale and a fresh heap is taken, so all tables end up in
 * the heap the recorder binds. At recycle time the retired heaps go back to the pool with a fence
 * value, and RequestHeap reuses them only after that fence has completed.
 */
#include "engine/graphics/TransientDescriptorHeap.h"

#include <cstdio>

#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT kNodeMask = 1;

} // namespace

DescriptorHeapPool::Kind DescriptorHeapPool::sm_Kinds[2];
std::mutex DescriptorHeapPool::sm_Mutex;

// Samplers use slot 1; every other heap type shares slot 0.
DescriptorHeapPool::Kind& DescriptorHeapPool::KindOf(D3D12_DESCRIPTOR_HEAP_TYPE heapType)
{
    return sm_Kinds[heapType == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER ? 1 : 0];
}

ID3D12DescriptorHeap* DescriptorHeapPool::RequestHeap(D3D12_DESCRIPTOR_HEAP_TYPE heapType)
{
    std::lock_guard<std::mutex> lock(sm_Mutex);
    Kind& kind = KindOf(heapType);

    // Retired heaps are checked in queue order and the scan stops at the first unfinished fence,
    // so a heap behind it waits even if its own fence is done.
    while (!kind.retiredHeaps.empty() && Graphics::QueueManager.HasFenceCompleted(kind.retiredHeaps.front().first)) {
        kind.availableHeaps.push(kind.retiredHeaps.front().second);
        kind.retiredHeaps.pop();
    }

    if (!kind.availableHeaps.empty()) {
        ID3D12DescriptorHeap* heap = kind.availableHeaps.front();
        kind.availableHeaps.pop();
        return heap;
    }

    D3D12_DESCRIPTOR_HEAP_DESC desc = {};
    desc.Type = heapType;
    desc.NumDescriptors = kDescriptorsPerHeap;
    desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    desc.NodeMask = kNodeMask;
    ComPtr<ID3D12DescriptorHeap> heap;
    const HRESULT hr = Graphics::Device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap));
    if (FAILED(hr) || heap == nullptr) {
        std::fprintf(stderr, "Shader-visible descriptor heap could not be created (0x%08X)\n",
                     static_cast<unsigned>(hr));
        return nullptr;
    }
    // allHeaps holds the reference that keeps the heap alive; the queues and callers carry only
    // raw pointers to it.
    kind.allHeaps.push_back(heap);
    return heap.Get();
}

void DescriptorHeapPool::DiscardHeaps(D3D12_DESCRIPTOR_HEAP_TYPE heapType, uint64_t fenceValue,
                                      const std::vector<ID3D12DescriptorHeap*>& heaps)
{
    std::lock_guard<std::mutex> lock(sm_Mutex);
    Kind& kind = KindOf(heapType);
    // All heaps from one call share the same fence value, and RequestHeap reuses them once that
    // value has completed.
    for (ID3D12DescriptorHeap* heap : heaps)
        kind.retiredHeaps.push({fenceValue, heap});
}

void DescriptorHeapPool::DestroyAll()
{
    std::lock_guard<std::mutex> lock(sm_Mutex);
    // The queues name released heaps; nothing may take one from them again.
    for (Kind& kind : sm_Kinds)
        kind = Kind();
}

size_t DescriptorHeapPool::HeapCount(D3D12_DESCRIPTOR_HEAP_TYPE heapType)
{
    std::lock_guard<std::mutex> lock(sm_Mutex);
    // Counts every heap created so far, whether current, retired or available.
    return KindOf(heapType).allHeaps.size();
}

TransientDescriptorHeap::TransientDescriptorHeap(CommandRecorder* owner, D3D12_DESCRIPTOR_HEAP_TYPE heapType)
    : m_Owner(owner), m_HeapType(heapType),
      m_HandleIncrement(Graphics::Device->GetDescriptorHandleIncrementSize(heapType))
{
}

bool TransientDescriptorHeap::HasSpace(uint32_t count) const
{
    // False when there is no current heap, so the first request also takes the retire path; at
    // offset 1000, 24 more descriptors fit and 25 do not.
    return m_CurrentHeap != nullptr && m_Offset + count <= DescriptorHeapPool::kDescriptorsPerHeap;
}

void TransientDescriptorHeap::RetireCurrentHeap()
{
    // A heap with nothing allocated stays current.
    if (m_Offset == 0)
        return;
    // Recorded work may still read this heap, so it is only remembered here and handed to the pool
    // later with a fence value.
    m_RetiredHeaps.push_back(m_CurrentHeap);
    m_CurrentHeap = nullptr;
    m_Offset = 0;
}

void TransientDescriptorHeap::MarkAllTablesStale()
{
    m_GraphicsTables.MarkAllTablesStale();
    m_ComputeTables.MarkAllTablesStale();
}

ID3D12DescriptorHeap* TransientDescriptorHeap::CurrentHeap()
{
    if (m_CurrentHeap == nullptr) {
        m_CurrentHeap = RequestHeap(m_HeapType);
        if (m_CurrentHeap == nullptr)
            return nullptr;
        // The heap's start handles are cached once per heap, and each allocation adds offset times
        // increment to them.
        m_FirstHandles = DescriptorHandle(m_CurrentHeap->GetCPUDescriptorHandleForHeapStart(),
                                          m_CurrentHeap->GetGPUDescriptorHandleForHeapStart());
    }
    // The owner is told about the heap on every call, not only when the heap changes.
    if (m_Owner != nullptr)
        m_Owner->SetDescriptorHeap(m_HeapType, m_CurrentHeap);
    return m_CurrentHeap;
}

void TransientDescriptorHeap::CommitStagedTables(StagedDescriptorTables& tables,
                                                 ID3D12GraphicsCommandList* commandList,
                                                 StagedDescriptorTables::TableSetter setter)
{
    uint32_t stagedSize = tables.ComputeStagedSize();
    if (!HasSpace(stagedSize)) {
        // Tables bound from the old heap must be copied again into the new one.
        RetireCurrentHeap();
        // After the switch, the new heap must hold every staged table again, so the size is
        // computed once more: a commit of 40 descriptors at offset 1000 fails the check and may
        // then need more than 40.
        MarkAllTablesStale();
        stagedSize = tables.ComputeStagedSize();
    }

    // Without a heap the tables stay stale, and the next commit asks again.
    if (CurrentHeap() == nullptr)
        return;
    // The range is reserved before copying, and the offset moves past every slot the tables need,
    // gaps included.
    const DescriptorHandle start = m_FirstHandles + static_cast<uint64_t>(m_Offset) * m_HandleIncrement;
    m_Offset += stagedSize;

    tables.CommitStaleTables(Graphics::Device, m_HeapType, m_HandleIncrement, start.GetCpuHandle(),
                             start.GetGpuHandle(), commandList, setter);
}

void TransientDescriptorHeap::CommitGraphicsTables(ID3D12GraphicsCommandList* commandList)
{
    // Skips the size scan and the heap request when nothing has changed since the last bind.
    if (m_GraphicsTables.GetStaleBitmap() != 0)
        CommitStagedTables(m_GraphicsTables, commandList, &ID3D12GraphicsCommandList::SetGraphicsRootDescriptorTable);
}

void TransientDescriptorHeap::CommitComputeTables(ID3D12GraphicsCommandList* commandList)
{
    if (m_ComputeTables.GetStaleBitmap() != 0)
        CommitStagedTables(m_ComputeTables, commandList, &ID3D12GraphicsCommandList::SetComputeRootDescriptorTable);
}

D3D12_GPU_DESCRIPTOR_HANDLE TransientDescriptorHeap::CopyOneDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle)
{
    // The same overflow rule as a table commit, applied to a single slot.
    if (!HasSpace(1)) {
        RetireCurrentHeap();
        MarkAllTablesStale();
    }

    if (CurrentHeap() == nullptr)
        return {kUnsetDescriptorHandle};
    const DescriptorHandle destination = m_FirstHandles + static_cast<uint64_t>(m_Offset) * m_HandleIncrement;
    m_Offset += 1;

    // The GPU handle of the new slot is returned, so the caller can bind it directly.
    Graphics::Device->CopyDescriptorsSimple(1, destination.GetCpuHandle(), handle, m_HeapType);
    return destination.GetGpuHandle();
}

void TransientDescriptorHeap::DiscardRetiredHeaps(uint64_t fenceValue)
{
    // The list is emptied after the handover, so no heap is discarded twice.
    DescriptorHeapPool::DiscardHeaps(m_HeapType, fenceValue, m_RetiredHeaps);
    m_RetiredHeaps.clear();
}

void TransientDescriptorHeap::RecycleRetiredHeaps(uint64_t fenceValue)
{
    // Retiring first sends a used current heap back with the same fence; an unused one stays
    // current for the next recording.
    RetireCurrentHeap();
    DiscardRetiredHeaps(fenceValue);
    // The layouts are dropped, so the next root signature lays the tables out again.
    m_GraphicsTables.Clear();
    m_ComputeTables.Clear();
}
