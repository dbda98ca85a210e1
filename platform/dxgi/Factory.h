// IDXGIFactory4: adapters over the Vulkan physical devices (hardware first,
// CPU devices last as software adapters) and swap chains on D3D12 queues.
#pragma once
#include "dxgi/DxgiObject.h"

namespace platform::dxgi {

// Implements IDXGIFactory through IDXGIFactory4 on one object. The enumeration methods build a new
// Adapter for each call over the Vulkan instance's physical devices, and both swap-chain methods
// end in SwapChain::Create. The flags given to the constructor come back unchanged from
// GetCreationFlags, and the window stored by MakeWindowAssociation is only read back by
// GetWindowAssociation. IsCurrent always answers TRUE, windowed stereo is never enabled, and
// CreateSoftwareAdapter always fails.
class Factory final : public DxgiObject<IDXGIFactory4, IDXGIObject, IDXGIFactory, IDXGIFactory1, IDXGIFactory2,
                                        IDXGIFactory3> {
public:
    explicit Factory(UINT flags) : m_flags(flags) {}

    // IDXGIFactory
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter** out) override;
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND hwnd, UINT flags) override;
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* hwnd) override;
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** out) override;
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter** out) override;
    // IDXGIFactory1
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** out) override;
    BOOL STDMETHODCALLTYPE IsCurrent() override { return TRUE; }
    // IDXGIFactory2
    BOOL STDMETHODCALLTYPE IsWindowedStereoEnabled() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE CreateSwapChainForHwnd(IUnknown* device, HWND hwnd, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen,
                                                     IDXGIOutput* restrictTo, IDXGISwapChain1** out) override;
    // IDXGIFactory3
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return m_flags; }
    // IDXGIFactory4
    HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID luid, REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID riid, void** out) override;

private:
    UINT m_flags;
    HWND m_window{};
};

} // namespace platform::dxgi
