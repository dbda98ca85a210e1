// In-memory stand-ins for the DXGI factory, its adapters and a swap chain.
#pragma once

#include <dxgi1_6.h>

#include <string>
#include <vector>

#include "FakeD3D12.h"

namespace fake {

// Every fake below inherits these four IDXGIObject methods, which all report E_NOTIMPL, so code
// that relies on private data or GetParent fails visibly instead of getting made-up data.
template <class Interface>
class DxgiObject : public Counted<Interface> {
public:
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void**) override { return E_NOTIMPL; }
};

class Adapter : public DxgiObject<IDXGIAdapter1> {
public:
    // The flag acceptsDevice decides whether CreateDevice below succeeds for this adapter, so a
    // test can have one adapter refuse a device and the caller move on to the next.
    Adapter(const wchar_t* name, SIZE_T dedicatedMemory, UINT flags, bool acceptsDevice)
        : m_AcceptsDevice(acceptsDevice)
    {
        // The descriptor is zeroed before the name is copied in. At most 127 characters go into
        // the 128-wide Description, so the last slot keeps its terminator even for a long name.
        // Every field the constructor does not set reads as zero.
        m_Desc = {};
        wcsncpy(m_Desc.Description, name, 127);
        m_Desc.DedicatedVideoMemory = dedicatedMemory;
        m_Desc.Flags = flags;
    }

    // With no outputs, the first EnumOutputs call already ends an enumeration loop.
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT, IDXGIOutput**) override { return DXGI_ERROR_NOT_FOUND; }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) override { return E_NOTIMPL; }
    // This is the only descriptor query the adapter implements. It hands back the whole stored
    // descriptor, so the name, dedicated memory and flags given to the constructor are all a
    // caller can judge the adapter by.
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override
    {
        *desc = m_Desc;
        return S_OK;
    }

    DXGI_ADAPTER_DESC1 m_Desc;
    bool m_AcceptsDevice;
};

// Stands in for D3D12CreateDevice: a fake device named after the adapter, or
// a refusal when the adapter is set to refuse.
inline HRESULT WINAPI CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL, REFIID, void** device)
{
    // The pointer must be an Adapter from this file, because neither cast checks the type. A null
    // adapter stays null through both casts and is refused like an adapter set to refuse.
    auto* fakeAdapter = static_cast<Adapter*>(static_cast<IDXGIAdapter1*>(adapter));
    if (fakeAdapter == nullptr || !fakeAdapter->m_AcceptsDevice)
        return E_FAIL;
    auto* created = new Device();
    // The device records the adapter's description, so a test can tell which adapter it was
    // created on.
    created->m_AdapterName = fakeAdapter->m_Desc.Description;
    *device = static_cast<ID3D12Device*>(created);
    return S_OK;
}

class Factory : public DxgiObject<IDXGIFactory4> {
public:
    // The WARP adapter is kept apart from m_Adapters, so EnumAdapters1 never lists it. Only
    // EnumWarpAdapter hands it out.
    Factory() : m_Warp(new Adapter(L"WARP", 0, DXGI_ADAPTER_FLAG_SOFTWARE, true)) {}
    // The destructor drops one reference per listed adapter and one for WARP. That is why Add must
    // be handed an adapter whose reference the factory now owns.
    ~Factory() override
    {
        for (Adapter* adapter : m_Adapters)
            adapter->Release();
        m_Warp->Release();
    }

    // Add takes over the caller's reference without calling AddRef. The order of the calls sets
    // the enumeration index.
    void Add(Adapter* adapter) { m_Adapters.push_back(adapter); }

    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT, IDXGIAdapter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override
    {
        // An index past the end nulls the output and returns DXGI_ERROR_NOT_FOUND, which ends the
        // caller's enumeration loop. For example, with two adapters added, index 2 stops the loop.
        if (index >= m_Adapters.size()) {
            *adapter = nullptr;
            return DXGI_ERROR_NOT_FOUND;
        }
        // Each adapter handed out gets its own reference, which the caller releases when done.
        m_Adapters[index]->AddRef();
        *adapter = m_Adapters[index];
        return S_OK;
    }
    BOOL STDMETHODCALLTYPE IsCurrent() override { return TRUE; }
    BOOL STDMETHODCALLTYPE IsWindowedStereoEnabled() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE CreateSwapChainForHwnd(IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*,
                                                     IDXGISwapChain1**) override
    {
        return E_NOTIMPL;
    }
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return 0; }
    HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID, REFIID, void**) override { return E_NOTIMPL; }
    // The requested interface is ignored and WARP always comes back as IDXGIAdapter1.
    // m_WarpRequests counts the calls, so a test can check that the fallback path was taken.
    HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID, void** adapter) override
    {
        ++m_WarpRequests;
        m_Warp->AddRef();
        *adapter = static_cast<IDXGIAdapter1*>(m_Warp);
        return S_OK;
    }

    std::vector<Adapter*> m_Adapters;
    Adapter* m_Warp;
    int m_WarpRequests = 0;
};

// One ResizeCall is recorded per ResizeBuffers call, including calls that fail.
struct ResizeCall {
    UINT bufferCount;
    UINT width;
    UINT height;
    DXGI_FORMAT format;
    UINT flags;
    int liveBuffers; // back buffers still referenced when the call came
};

// Hands out fresh back buffers and records presents and resizes.
class SwapChain : public DxgiObject<IDXGISwapChain3> {
public:
    // Only the buffers that GetBuffer actually created are released here.
    ~SwapChain() override
    {
        for (Resource* buffer : m_Buffers)
            if (buffer)
                buffer->Release();
    }

    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void**) override { return E_NOTIMPL; }
    // Each present is kept as a (syncInterval, flags) pair and always succeeds.
    HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) override
    {
        m_Presents.push_back({syncInterval, flags});
        return S_OK;
    }
    // Buffers are made on first request for indices 0 to 2 only. Each call adds one reference for
    // the caller, so while nobody outside holds a buffer its count is exactly the chain's own one.
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID, void** surface) override
    {
        if (index >= 3)
            return E_INVALIDARG;
        if (m_Buffers[index] == nullptr)
            m_Buffers[index] = new Resource();
        m_Buffers[index]->AddRef();
        *surface = static_cast<ID3D12Resource*>(m_Buffers[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput*) override
    {
        m_FullscreenRequests.push_back(fullscreen);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL*, IDXGIOutput**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC*) override { return E_NOTIMPL; }
    // As DXGI demands, every outside reference to the buffers must be gone.
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                            UINT flags) override
    {
        // Any buffer whose count is above one is still held outside. Every buffer is dropped
        // either way, so the next GetBuffer returns a fresh resource. For example, if three
        // buffers exist and the caller still holds one, live becomes 1 and the call fails with
        // DXGI_ERROR_INVALID_CALL.
        int live = 0;
        for (Resource*& buffer : m_Buffers) {
            if (buffer == nullptr)
                continue;
            if (buffer->RefCount() > 1)
                ++live;
            buffer->Release();
            buffer = nullptr;
        }
        m_Resizes.push_back({count, width, height, format, flags, live});
        return live ? DXGI_ERROR_INVALID_CALL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput**) override { return DXGI_ERROR_NOT_FOUND; }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHwnd(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Present1(UINT, UINT, const DXGI_PRESENT_PARAMETERS*) override { return E_NOTIMPL; }
    BOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT*) override { return E_NOTIMPL; }
    HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() override { return nullptr; }
    // The current back buffer index is always 0, whatever has been presented.
    UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() override { return 0; }
    // Every color space reads as unsupported.
    HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE, UINT* support) override
    {
        *support = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE) override { return E_NOTIMPL; }

    // Each slot stays null until GetBuffer asks for that index.
    Resource* m_Buffers[3] = {};
    std::vector<std::pair<UINT, UINT>> m_Presents;
    std::vector<ResizeCall> m_Resizes;
    std::vector<BOOL> m_FullscreenRequests;
};

} // namespace fake
