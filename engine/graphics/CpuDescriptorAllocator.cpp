/*
 * Hands out runs of CPU-only descriptor handles for each heap type by moving a cursor through the
 * current 256-descriptor heap, and opens a fresh heap when a run does not fit. Every heap any of
 * the four allocators opens is kept alive in one mutex-guarded pool. DestroyAll empties that pool,
 * bumps the generation counter and resets all four allocators, so the next Allocate on each opens
 * a new heap on the current device.
 */
#include "engine/graphics/CpuDescriptorAllocator.h"

#include <wrl/client.h>

#include <cstddef>
#include <mutex>
#include <vector>

#include "engine/graphics/DescriptorHandle.h"
#include "engine/graphics/Graphics.h"

using Microsoft::WRL::ComPtr;

namespace {

// Node mask 1 selects the first GPU node for each heap created here.
constexpr UINT kNodeMask = 1;

// One list of every CPU-only heap opened, shared by the four allocators.
std::mutex s_AllocationMutex;
std::vector<ComPtr<ID3D12DescriptorHeap>> s_DescriptorHeapPool;
uint64_t s_HeapGeneration = 0;

} // namespace

namespace Graphics {

CpuDescriptorAllocator CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES] = {
    CpuDescriptorAllocator(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV),
    CpuDescriptorAllocator(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER),
    CpuDescriptorAllocator(D3D12_DESCRIPTOR_HEAP_TYPE_RTV),
    CpuDescriptorAllocator(D3D12_DESCRIPTOR_HEAP_TYPE_DSV),
};

} // namespace Graphics

ID3D12DescriptorHeap* CpuDescriptorAllocator::OpenHeap()
{
    D3D12_DESCRIPTOR_HEAP_DESC desc = {};
    desc.Type = m_Type;
    desc.NumDescriptors = kDescriptorsPerHeap;
    desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    desc.NodeMask = kNodeMask;

    // The lock guards the shared pool, which all four allocators push into.
    std::lock_guard<std::mutex> lock(s_AllocationMutex);
    ComPtr<ID3D12DescriptorHeap> heap;
    Graphics::Device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap));
    s_DescriptorHeapPool.push_back(heap);
    return heap.Get();
}

D3D12_CPU_DESCRIPTOR_HANDLE CpuDescriptorAllocator::Allocate(uint32_t count)
{
    // A run longer than a heap would run past its end.
    if (count > kDescriptorsPerHeap)
        return UnsetCpuHandle();

    // A run never straddles two heaps: when it does not fit in what is left, the remainder is
    // abandoned. With 256 per heap, runs of 100, 100 and 100 leave 56 free after the second, so
    // the third opens a new heap and those 56 handles go unused.
    if (m_CurrentHeap == nullptr || m_FreeCount < count) {
        ID3D12DescriptorHeap* heap = OpenHeap();
        if (heap == nullptr)
            return UnsetCpuHandle();
        m_CurrentHeap = heap;
        m_NextHandle = heap->GetCPUDescriptorHandleForHeapStart();
        m_FreeCount = kDescriptorsPerHeap;
        // The increment is fetched on the first heap after construction or after DestroyAll has
        // reset it to 0.
        if (m_HandleIncrement == 0)
            m_HandleIncrement = Graphics::Device->GetDescriptorHandleIncrementSize(m_Type);
    }

    const D3D12_CPU_DESCRIPTOR_HANDLE handle = m_NextHandle;
    // The cursor advances by count descriptors, so a count of 0 returns the next handle without
    // consuming it.
    m_NextHandle.ptr += static_cast<SIZE_T>(count) * m_HandleIncrement;
    m_FreeCount -= count;
    return handle;
}

void CpuDescriptorAllocator::DestroyAll()
{
    std::lock_guard<std::mutex> lock(s_AllocationMutex);
    s_DescriptorHeapPool.clear();
    ++s_HeapGeneration;
    // The released heaps must not be cut from again, and the next device may
    // space its handles differently.
    for (CpuDescriptorAllocator& allocator : Graphics::CpuDescriptorAllocators) {
        allocator.m_CurrentHeap = nullptr;
        allocator.m_NextHandle = {};
        allocator.m_FreeCount = 0;
        allocator.m_HandleIncrement = 0;
    }
}

size_t CpuDescriptorAllocator::HeapCount()
{
    std::lock_guard<std::mutex> lock(s_AllocationMutex);
    return s_DescriptorHeapPool.size();
}

uint64_t CpuDescriptorAllocator::HeapGeneration()
{
    std::lock_guard<std::mutex> lock(s_AllocationMutex);
    return s_HeapGeneration;
}
