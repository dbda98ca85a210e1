// CPU-only descriptor handles in which resources create their views. Handles
// are cut from 256-descriptor heaps and never freed one by one; the heaps
// live until shutdown.
#pragma once

#include <d3d12.h>

#include <cstddef>
#include <cstdint>

class CpuDescriptorAllocator {
public:
    static constexpr uint32_t kDescriptorsPerHeap = 256;

    explicit constexpr CpuDescriptorAllocator(D3D12_DESCRIPTOR_HEAP_TYPE type) : m_Type(type) {}

    // The first of count consecutive handles. A count no heap can hold
    // (above kDescriptorsPerHeap) gets the unset handle.
    D3D12_CPU_DESCRIPTOR_HANDLE Allocate(uint32_t count);

    // Releases every CPU-only heap of all four allocators.
    static void DestroyAll();
    // Counts the DestroyAll calls: a handle kept from an earlier count points
    // into a released heap.
    static uint64_t HeapGeneration();

    D3D12_DESCRIPTOR_HEAP_TYPE GetType() const { return m_Type; }
    ID3D12DescriptorHeap* GetCurrentHeap() const { return m_CurrentHeap; }
    uint32_t GetFreeCount() const { return m_FreeCount; }

    static size_t HeapCount();

private:
    ID3D12DescriptorHeap* OpenHeap();

    D3D12_DESCRIPTOR_HEAP_TYPE m_Type;
    ID3D12DescriptorHeap* m_CurrentHeap = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE m_NextHandle = {};
    uint32_t m_HandleIncrement = 0;
    uint32_t m_FreeCount = 0;
};

namespace Graphics {

// Indexed by heap type: CBV/SRV/UAV, sampler, RTV, DSV.
extern CpuDescriptorAllocator CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES];

} // namespace Graphics
