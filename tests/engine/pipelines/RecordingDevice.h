// A Direct3D 12 device for CPU tests of root signatures, pipeline states and
// the common states: it records the creations asked of it, returns fake
// objects that count their references, and fails on request.
#pragma once

#include <d3d12.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d12/RootSignatureBlob.h"

namespace pipelinefake {

// Counts the fake objects alive in the whole process; tests compare it before and after to find
// references that were never released.
inline int LiveObjects = 0;

// Each fake object starts with a count of 1, which is the creator's reference, so a ComPtr that
// attaches it takes ownership without AddRef. The object deletes itself when the count reaches
// zero.
template <class Interface>
class Counted : public Interface {
public:
    Counted() { ++LiveObjects; }
    virtual ~Counted() { --LiveObjects; }

    // Answers every interface id with this same object and adds a reference, which the caller must
    // release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_RefCount; }
    // The decremented count is read before delete, so it is never read from a freed object.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }
    // Private data and the device back-pointer return E_NOTIMPL; only the name is kept.
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) override
    {
        m_Name = name;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void**) override { return E_NOTIMPL; }

    ULONG m_RefCount = 1;
    // Holds the name given by the last SetName call, and is empty until then.
    std::wstring m_Name;
};

// These add nothing beyond the counting base.
class RootSignature : public Counted<ID3D12RootSignature> {};
class CommandSignature : public Counted<ID3D12CommandSignature> {};

class PipelineState : public Counted<ID3D12PipelineState> {
public:
    // This method is the only one PipelineState adds to the counting base, and it returns
    // E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetCachedBlob(ID3DBlob**) override { return E_NOTIMPL; }
};

class DescriptorHeap : public Counted<ID3D12DescriptorHeap> {
public:
    // Keeps its description and a CPU base address chosen by the device, so allocators can step
    // handles from it. Every GPU start handle is 0.
    DescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC& desc, SIZE_T base) : m_Desc(desc), m_Base(base) {}
    D3D12_DESCRIPTOR_HEAP_DESC STDMETHODCALLTYPE GetDesc() override { return m_Desc; }
    D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetCPUDescriptorHandleForHeapStart() override { return {m_Base}; }
    D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetGPUDescriptorHandleForHeapStart() override { return {0}; }

private:
    D3D12_DESCRIPTOR_HEAP_DESC m_Desc;
    SIZE_T m_Base;
};

struct RootSignatureCall {
    // The parsed description lets tests check the root signature from its serialised bytes, not
    // from the caller's structures.
    platform::RootSignatureDescription desc; // parsed back from the serialised bytes
    // A raw pointer with no reference of its own, valid only while someone else holds the object.
    RootSignature* created = nullptr;
};

struct GraphicsPipelineCall {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc;
    // The elements are copied because desc.InputLayout points into the caller's memory, which may
    // be gone by the time a test reads it.
    std::vector<D3D12_INPUT_ELEMENT_DESC> inputElements;
    PipelineState* created = nullptr;
};

struct CommandSignatureCall {
    D3D12_COMMAND_SIGNATURE_DESC desc;
    // The arguments are copied for the same reason; rootSignature and created hold no reference.
    std::vector<D3D12_INDIRECT_ARGUMENT_DESC> arguments;
    ID3D12RootSignature* rootSignature = nullptr;
    CommandSignature* created = nullptr;
};

struct SamplerCall {
    D3D12_SAMPLER_DESC desc;
    // Records where the sampler was written, for tests that check descriptor placement.
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
};

class Device : public ID3D12Device {
public:
    // Each step between descriptor handles is 32 bytes, for every heap type.
    static constexpr UINT kDescriptorIncrement = 32;
    // Heap n, counting from 0, starts at 0x100000 * (n + 1), so no heap starts at 0. Heaps with at
    // most 0x100000 / 32 = 32768 descriptors never overlap.
    static constexpr SIZE_T kHeapSpacing = 0x100000;

    // What the next creations answer; a failure creates nothing.
    HRESULT rootSignatureResult = S_OK;
    HRESULT graphicsPipelineResult = S_OK;
    HRESULT computePipelineResult = S_OK;
    HRESULT commandSignatureResult = S_OK;

    // Each vector gains one entry per successful creation, in call order, so tests index them by
    // the order of creation.
    std::vector<RootSignatureCall> rootSignatures;
    std::vector<GraphicsPipelineCall> graphicsPipelines;
    // Only the compute description is kept; the object handed out is not recorded.
    std::vector<D3D12_COMPUTE_PIPELINE_STATE_DESC> computePipelines;
    std::vector<CommandSignatureCall> commandSignatures;
    std::vector<SamplerCall> samplers;
    // Listed in creation order, which also fixes each heap's base; the list holds no extra
    // reference.
    std::vector<DescriptorHeap*> descriptorHeaps;

    HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT, const void* blob, SIZE_T size, REFIID, void** object) override
    {
        *object = nullptr;
        // The forced result is checked before parsing, so a forced failure is returned even for a
        // valid blob. Because *object was nulled first, every failure leaves the out pointer
        // empty.
        if (FAILED(rootSignatureResult))
            return rootSignatureResult;
        RootSignatureCall call;
        std::string error;
        const HRESULT parsed = platform::ParseRootSignatureBlob(blob, size, call.desc, error);
        // A blob that does not parse is refused with the parser's HRESULT and nothing is recorded.
        if (FAILED(parsed))
            return parsed;
        // The new object's starting count of 1 becomes the caller's reference.
        call.created = new RootSignature;
        *object = call.created;
        rootSignatures.push_back(std::move(call));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID,
                                                          void** object) override
    {
        *object = nullptr;
        if (FAILED(graphicsPipelineResult))
            return graphicsPipelineResult;
        GraphicsPipelineCall call;
        call.desc = *desc;
        const D3D12_INPUT_LAYOUT_DESC& layout = desc->InputLayout;
        // A null element pointer records no elements, whatever NumElements says.
        if (layout.pInputElementDescs != nullptr)
            call.inputElements.assign(layout.pInputElementDescs, layout.pInputElementDescs + layout.NumElements);
        call.created = new PipelineState;
        *object = static_cast<ID3D12PipelineState*>(call.created);
        graphicsPipelines.push_back(std::move(call));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, REFIID,
                                                         void** object) override
    {
        *object = nullptr;
        if (FAILED(computePipelineResult))
            return computePipelineResult;
        computePipelines.push_back(*desc);
        *object = static_cast<ID3D12PipelineState*>(new PipelineState);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC* desc,
                                                     ID3D12RootSignature* rootSignature, REFIID,
                                                     void** object) override
    {
        *object = nullptr;
        if (FAILED(commandSignatureResult))
            return commandSignatureResult;
        CommandSignatureCall call;
        call.desc = *desc;
        // Copies NumArgumentDescs entries from pArgumentDescs.
        call.arguments.assign(desc->pArgumentDescs, desc->pArgumentDescs + desc->NumArgumentDescs);
        call.rootSignature = rootSignature;
        call.created = new CommandSignature;
        *object = call.created;
        commandSignatures.push_back(std::move(call));
        return S_OK;
    }

    void STDMETHODCALLTYPE CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        // Samplers are written into a descriptor handle, not created as objects, so only the
        // description and destination are recorded.
        samplers.push_back({*desc, handle});
    }

    HRESULT STDMETHODCALLTYPE CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID,
                                                   void** object) override
    {
        // Heap creation never fails. The base grows with the number of heaps made so far, so the
        // third heap gets 0x100000 * 3 = 0x300000.
        auto* heap = new DescriptorHeap(*desc, kHeapSpacing * (descriptorHeaps.size() + 1));
        descriptorHeaps.push_back(heap);
        *object = heap;
        return S_OK;
    }

    UINT STDMETHODCALLTYPE GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE) override
    {
        // The same increment is returned for every heap type.
        return kDescriptorIncrement;
    }

    // Nothing else is used.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    // The device is not reference counted: AddRef and Release always return 1 and never delete, so
    // its owner controls its lifetime.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Reports a single node.
    UINT STDMETHODCALLTYPE GetNodeCount() override { return 1; }
    // Creation calls that the tests do not use return E_NOTIMPL, so a caller that reaches them
    // gets a failure rather than an object.
    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE, ID3D12CommandAllocator*, ID3D12PipelineState*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE, void*, UINT) override { return E_NOTIMPL; }
    // View creation and descriptor copies do nothing.
    void STDMETHODCALLTYPE CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE) override {}
    void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource*, const D3D12_SHADER_RESOURCE_VIEW_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE) override {}
    void STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D12Resource*, ID3D12Resource*, const D3D12_UNORDERED_ACCESS_VIEW_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE) override {}
    void STDMETHODCALLTYPE CreateRenderTargetView(ID3D12Resource*, const D3D12_RENDER_TARGET_VIEW_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE) override {}
    void STDMETHODCALLTYPE CreateDepthStencilView(ID3D12Resource*, const D3D12_DEPTH_STENCIL_VIEW_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE) override {}
    void STDMETHODCALLTYPE CopyDescriptors(UINT, const D3D12_CPU_DESCRIPTOR_HANDLE*, const UINT*, UINT, const D3D12_CPU_DESCRIPTOR_HANDLE*, const UINT*, D3D12_DESCRIPTOR_HEAP_TYPE) override {}
    void STDMETHODCALLTYPE CopyDescriptorsSimple(UINT, D3D12_CPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE, D3D12_DESCRIPTOR_HEAP_TYPE) override {}
    D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE GetResourceAllocationInfo(UINT, UINT, const D3D12_RESOURCE_DESC*) override { return {}; }
    D3D12_HEAP_PROPERTIES STDMETHODCALLTYPE GetCustomHeapProperties(UINT, D3D12_HEAP_TYPE) override { return {}; }
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES*, D3D12_HEAP_FLAGS, const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateHeap(const D3D12_HEAP_DESC*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreatePlacedResource(ID3D12Heap*, UINT64, const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateReservedResource(const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild*, const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR, HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenSharedHandle(HANDLE, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenSharedHandleByName(LPCWSTR, DWORD, HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MakeResident(UINT, ID3D12Pageable* const*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Evict(UINT, ID3D12Pageable* const*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64, D3D12_FENCE_FLAGS, REFIID, void**) override { return E_NOTIMPL; }
    // Reports the device as not removed.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return S_OK; }
    void STDMETHODCALLTYPE GetCopyableFootprints(const D3D12_RESOURCE_DESC*, UINT, UINT, UINT64, D3D12_PLACED_SUBRESOURCE_FOOTPRINT*, UINT*, UINT64*, UINT64*) override {}
    HRESULT STDMETHODCALLTYPE CreateQueryHeap(const D3D12_QUERY_HEAP_DESC*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStablePowerState(BOOL) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE GetResourceTiling(ID3D12Resource*, UINT*, D3D12_PACKED_MIP_INFO*, D3D12_TILE_SHAPE*, UINT*, UINT, D3D12_SUBRESOURCE_TILING*) override {}
    // The adapter LUID is all zero.
    LUID STDMETHODCALLTYPE GetAdapterLuid() override { return {}; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR) override { return E_NOTIMPL; }
};

} // namespace pipelinefake
