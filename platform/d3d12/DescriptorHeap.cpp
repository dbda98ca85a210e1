/*
 * Creates descriptor heaps as arrays of default-constructed (Empty) Descriptor records. Hands out
 * handles that are the raw address of the first record, so a handle advanced by n records reaches
 * record n, and ToDescriptor casts it back.
 */
#include "d3d12/DescriptorHeap.h"

namespace platform::d3d12 {

HRESULT DescriptorHeap::Create(Device* device, const D3D12_DESCRIPTOR_HEAP_DESC& desc, DescriptorHeap** out)
{
    // An unknown type or zero descriptors is rejected before anything is allocated, so every heap
    // holds at least one record.
    if (desc.Type >= D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES || desc.NumDescriptors == 0)
        return E_INVALIDARG;
    bool renderOrDepth = desc.Type == D3D12_DESCRIPTOR_HEAP_TYPE_RTV || desc.Type == D3D12_DESCRIPTOR_HEAP_TYPE_DSV;
    // Render-target and depth-stencil heaps may not be shader visible, so no GPU handle into them
    // is ever produced.
    if (renderOrDepth && (desc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE))
        return E_INVALIDARG;
    DescriptorHeap* heap = new DescriptorHeap(device);
    heap->m_desc = desc;
    heap->m_records.reset(new Descriptor[desc.NumDescriptors]);
    *out = heap;
    return S_OK;
}

D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE DescriptorHeap::GetCPUDescriptorHandleForHeapStart()
{
    return D3D12_CPU_DESCRIPTOR_HANDLE{reinterpret_cast<SIZE_T>(m_records.get())};
}

D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE DescriptorHeap::GetGPUDescriptorHandleForHeapStart()
{
    // Only shader-visible heaps have GPU handles, as in D3D12.
    if (!(m_desc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE))
        return D3D12_GPU_DESCRIPTOR_HANDLE{0};
    return D3D12_GPU_DESCRIPTOR_HANDLE{reinterpret_cast<UINT64>(m_records.get())};
}

} // namespace platform::d3d12
