// A Direct3D 12 device that records the textures and views the DDS reader
// asks for, answers format support from a list, and can refuse creation.
#pragma once

#include <d3d12.h>
#include <dxguids/dxguids.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fake {

class DdsResource final : public ID3D12Resource {
public:
    // Bumps the device's live counter on construction and drops it in the destructor, so the
    // device can count resources that are still referenced.
    explicit DdsResource(const D3D12_RESOURCE_DESC& desc, int& live) : m_Desc(desc), m_Live(live) { ++m_Live; }
    ~DdsResource() { --m_Live; }

    // Answers every interface id with this same object and adds a reference, so any query succeeds
    // and the caller must release what it gets.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_RefCount; }
    // Copies the decremented count into a local before a possible delete, so the return value
    // never reads a member of a freed object.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    // Stores the name so tests can check what the reader called each texture.
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) override
    {
        m_Name = name;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Map(UINT, const D3D12_RANGE*, void**) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE Unmap(UINT, const D3D12_RANGE*) override {}
    // Returns the description given at creation, so the reader sees exactly what it asked for.
    D3D12_RESOURCE_DESC STDMETHODCALLTYPE GetDesc() override { return m_Desc; }
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() override { return 0; }
    HRESULT STDMETHODCALLTYPE WriteToSubresource(UINT, const D3D12_BOX*, const void*, UINT, UINT) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReadFromSubresource(void*, UINT, UINT, UINT, const D3D12_BOX*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetHeapProperties(D3D12_HEAP_PROPERTIES*, D3D12_HEAP_FLAGS*) override
    {
        return E_NOTIMPL;
    }

    // Copy of the description passed to CreateCommittedResource.
    D3D12_RESOURCE_DESC m_Desc;
    std::wstring m_Name;
    // Starts at 1 for the reference handed back by CreateCommittedResource; the object deletes
    // itself when this reaches 0.
    ULONG m_RefCount = 1;
    // Refers to the device's m_LiveResources, so the device must outlive every resource it
    // creates.
    int& m_Live;
};

// One call to CreateCommittedResource as the device saw it, recorded whether or not creation then
// failed.
struct CreationRequest {
    D3D12_HEAP_PROPERTIES heap;
    D3D12_HEAP_FLAGS heapFlags;
    D3D12_RESOURCE_DESC desc;
    D3D12_RESOURCE_STATES initialState;
    // Records only whether a clear value pointer was passed, not its contents.
    bool hasClearValue;
};

// Counts nothing through COM: AddRef and Release return a fixed 1, so the device is never deleted
// through its reference count and is expected to own its own lifetime.
class DdsDevice final : public ID3D12Device {
public:
    // Formats the device reports as loadable in every dimension; empty: all.
    std::set<DXGI_FORMAT> m_ViewableFormats;
    // Decides each creation; by default every one succeeds.
    std::function<HRESULT(const D3D12_RESOURCE_DESC&)> m_CreationResult;

    // One entry per CreateCommittedResource call in call order, including refused ones.
    std::vector<CreationRequest> m_Creations;
    // Copies of each view description in call order; index i here pairs with index i in
    // m_ViewHandles.
    std::vector<D3D12_SHADER_RESOURCE_VIEW_DESC> m_Views;
    // CPU handle values passed with each view, so tests can check the spacing the reader used.
    std::vector<SIZE_T> m_ViewHandles;
    // Resources created and not yet fully released; 0 after a test means none were leaked.
    int m_LiveResources = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR) override { return S_OK; }

    UINT STDMETHODCALLTYPE GetNodeCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC*, REFIID,
                                                          void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC*, REFIID,
                                                         void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE, ID3D12CommandAllocator*,
                                                ID3D12PipelineState*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    // Serves only the format-support query with its exact struct size; any other feature or size
    // gives E_INVALIDARG without touching data.
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) override
    {
        if (feature != D3D12_FEATURE_FORMAT_SUPPORT || size != sizeof(D3D12_FEATURE_DATA_FORMAT_SUPPORT))
            return E_INVALIDARG;
        auto* support = static_cast<D3D12_FEATURE_DATA_FORMAT_SUPPORT*>(data);
        // With m_ViewableFormats = {DXGI_FORMAT_BC1_UNORM}, a query for DXGI_FORMAT_BC7_UNORM gets
        // Support1 of NONE and E_FAIL, while BC1 gets every texture dimension plus shader load and
        // S_OK.
        const bool viewable = m_ViewableFormats.empty() || m_ViewableFormats.count(support->Format);
        support->Support1 = viewable ? D3D12_FORMAT_SUPPORT1(D3D12_FORMAT_SUPPORT1_TEXTURE1D |
                                                             D3D12_FORMAT_SUPPORT1_TEXTURE2D |
                                                             D3D12_FORMAT_SUPPORT1_TEXTURE3D |
                                                             D3D12_FORMAT_SUPPORT1_TEXTURECUBE |
                                                             D3D12_FORMAT_SUPPORT1_SHADER_LOAD)
                                     : D3D12_FORMAT_SUPPORT1_NONE;
        // Support2 is always cleared, so no second-tier capability is ever reported.
        support->Support2 = D3D12_FORMAT_SUPPORT2_NONE;
        return viewable ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    // Fixed stride, so a reader stepping a handle by the increment produces handles 32 apart in
    // m_ViewHandles.
    UINT STDMETHODCALLTYPE GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE) override { return 32; }
    HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT, const void*, SIZE_T, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC*,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE) override
    {
    }
    // Ignores the resource and records only the description and handle, so tests check what view
    // the reader asked for rather than what it was bound to.
    void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource*, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        m_Views.push_back(*desc);
        m_ViewHandles.push_back(handle.ptr);
    }
    void STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D12Resource*, ID3D12Resource*,
                                                     const D3D12_UNORDERED_ACCESS_VIEW_DESC*,
                                                     D3D12_CPU_DESCRIPTOR_HANDLE) override
    {
    }
    void STDMETHODCALLTYPE CreateRenderTargetView(ID3D12Resource*, const D3D12_RENDER_TARGET_VIEW_DESC*,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE) override
    {
    }
    void STDMETHODCALLTYPE CreateDepthStencilView(ID3D12Resource*, const D3D12_DEPTH_STENCIL_VIEW_DESC*,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE) override
    {
    }
    void STDMETHODCALLTYPE CreateSampler(const D3D12_SAMPLER_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE) override {}
    void STDMETHODCALLTYPE CopyDescriptors(UINT, const D3D12_CPU_DESCRIPTOR_HANDLE*, const UINT*, UINT,
                                           const D3D12_CPU_DESCRIPTOR_HANDLE*, const UINT*,
                                           D3D12_DESCRIPTOR_HEAP_TYPE) override
    {
    }
    void STDMETHODCALLTYPE CopyDescriptorsSimple(UINT, D3D12_CPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE,
                                                 D3D12_DESCRIPTOR_HEAP_TYPE) override
    {
    }
    // Returns a zeroed size and alignment for any description.
    D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE GetResourceAllocationInfo(UINT, UINT,
                                                                             const D3D12_RESOURCE_DESC*) override
    {
        return {};
    }
    D3D12_HEAP_PROPERTIES STDMETHODCALLTYPE GetCustomHeapProperties(UINT, D3D12_HEAP_TYPE) override { return {}; }
    // Ignores the requested interface id and always hands back the DdsResource as ID3D12Resource.
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS flags,
                                                      const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES state,
                                                      const D3D12_CLEAR_VALUE* clear, REFIID,
                                                      void** resource) override
    {
        // Records the request before consulting m_CreationResult, so a refused creation still
        // shows up in m_Creations.
        m_Creations.push_back({*heap, flags, *desc, state, clear != nullptr});
        // Without m_CreationResult every creation succeeds; a failure code from it is returned as
        // is and no resource is made.
        const HRESULT hr = m_CreationResult ? m_CreationResult(*desc) : S_OK;
        if (FAILED(hr))
            return hr;
        *resource = static_cast<ID3D12Resource*>(new DdsResource(*desc, m_LiveResources));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateHeap(const D3D12_HEAP_DESC*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreatePlacedResource(ID3D12Heap*, UINT64, const D3D12_RESOURCE_DESC*,
                                                   D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*, REFIID,
                                                   void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateReservedResource(const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES,
                                                     const D3D12_CLEAR_VALUE*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild*, const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR,
                                                 HANDLE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OpenSharedHandle(HANDLE, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenSharedHandleByName(LPCWSTR, DWORD, HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MakeResident(UINT, ID3D12Pageable* const*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Evict(UINT, ID3D12Pageable* const*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64, D3D12_FENCE_FLAGS, REFIID, void**) override { return E_NOTIMPL; }
    // Reports the device as never removed.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return S_OK; }
    // Writes nothing to its outputs, so they keep whatever values the caller put there.
    void STDMETHODCALLTYPE GetCopyableFootprints(const D3D12_RESOURCE_DESC*, UINT, UINT, UINT64,
                                                 D3D12_PLACED_SUBRESOURCE_FOOTPRINT*, UINT*, UINT64*,
                                                 UINT64*) override
    {
    }
    HRESULT STDMETHODCALLTYPE CreateQueryHeap(const D3D12_QUERY_HEAP_DESC*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetStablePowerState(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC*, ID3D12RootSignature*,
                                                     REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE GetResourceTiling(ID3D12Resource*, UINT*, D3D12_PACKED_MIP_INFO*, D3D12_TILE_SHAPE*,
                                             UINT*, UINT, D3D12_SUBRESOURCE_TILING*) override
    {
    }
    LUID STDMETHODCALLTYPE GetAdapterLuid() override { return {}; }
};

} // namespace fake
