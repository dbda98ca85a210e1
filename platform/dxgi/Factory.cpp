/*
 * Implements the factory's adapter enumeration, window association and swap-chain creation, plus
 * the exported CreateDXGIFactory2. Every enumeration call builds a new Adapter over one of the
 * Vulkan instance's physical devices, with this factory as its parent. EnumAdapters and
 * CreateSwapChain convert their arguments and forward to EnumAdapters1 and CreateSwapChainForHwnd.
 */
#include "dxgi/Factory.h"
#include "dxgi/Adapter.h"
#include "dxgi/SwapChain.h"

#include "d3d12/VulkanInstance.h"

#include <dxguids/dxguids.h>

namespace platform::dxgi {
namespace {

bool IsCpuDevice(VkPhysicalDevice physical)
{
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(physical, &props);
    return props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

// Queries the requested interface, then drops the reference the new adapter was created with; on
// success the caller keeps only the reference the query added.
HRESULT HandOut(Adapter* adapter, REFIID riid, void** out)
{
    HRESULT hr = adapter->QueryInterface(riid, out);
    adapter->Release();
    return hr;
}

} // namespace

HRESULT STDMETHODCALLTYPE Factory::EnumAdapters1(UINT index, IDXGIAdapter1** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // The index maps straight into the instance's physical-device list, so adapter order is that
    // list's order.
    const auto& devices = GetVulkanInstance().physicalDevices;
    if (index >= devices.size())
        return DXGI_ERROR_NOT_FOUND;
    *out = new Adapter(static_cast<IDXGIFactory4*>(this), devices[index]);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Factory::EnumAdapters(UINT index, IDXGIAdapter** out)
{
    IDXGIAdapter1* adapter = nullptr;
    // A null out is passed on as null, so EnumAdapters1 gives the E_INVALIDARG; IDXGIAdapter1
    // converts implicitly to IDXGIAdapter.
    HRESULT hr = EnumAdapters1(index, out ? &adapter : nullptr);
    if (out)
        *out = adapter;
    return hr;
}

HRESULT STDMETHODCALLTYPE Factory::EnumWarpAdapter(REFIID riid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // The software rasteriser of this platform is the CPU Vulkan device.
    for (VkPhysicalDevice physical : GetVulkanInstance().physicalDevices)
        if (IsCpuDevice(physical))
            return HandOut(new Adapter(static_cast<IDXGIFactory4*>(this), physical), riid, out);
    return DXGI_ERROR_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE Factory::EnumAdapterByLuid(LUID luid, REFIID riid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    for (VkPhysicalDevice physical : GetVulkanInstance().physicalDevices) {
        LUID candidate = d3d12::AdapterLuidOf(physical);
        // Both halves of the LUID must match.
        if (candidate.LowPart == luid.LowPart && candidate.HighPart == luid.HighPart)
            return HandOut(new Adapter(static_cast<IDXGIFactory4*>(this), physical), riid, out);
    }
    return DXGI_ERROR_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE Factory::MakeWindowAssociation(HWND hwnd, UINT)
{
    // Only remembered for GetWindowAssociation; the flags are ignored.
    m_window = hwnd;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Factory::GetWindowAssociation(HWND* hwnd)
{
    if (!hwnd)
        return E_INVALIDARG;
    *hwnd = m_window;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Factory::CreateSoftwareAdapter(HMODULE, IDXGIAdapter** out)
{
    if (out)
        *out = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE Factory::CreateSwapChainForHwnd(IUnknown* device, HWND hwnd,
                                                          const DXGI_SWAP_CHAIN_DESC1* desc,
                                                          const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*,
                                                          IDXGISwapChain1** out)
{
    if (!desc || !out)
        return DXGI_ERROR_INVALID_CALL;
    *out = nullptr;
    SwapChain* chain = nullptr;
    // SwapChain::Create gives the chain through its own pointer so that out is written only on
    // success.
    HRESULT hr = SwapChain::Create(static_cast<IDXGIFactory4*>(this), device, hwnd, *desc, &chain);
    if (SUCCEEDED(hr))
        *out = chain;
    return hr;
}

HRESULT STDMETHODCALLTYPE Factory::CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                                   IDXGISwapChain** out)
{
    if (!desc || !out)
        return DXGI_ERROR_INVALID_CALL;
    // Positional fields: width, height, format, stereo off, samples, usage, buffer count, stretch
    // scaling, swap effect, unspecified alpha, flags; refresh rate, scanline order, scaling mode
    // and Windowed are dropped, and OutputWindow becomes the hwnd.
    DXGI_SWAP_CHAIN_DESC1 desc1{desc->BufferDesc.Width, desc->BufferDesc.Height, desc->BufferDesc.Format, FALSE,
                                desc->SampleDesc, desc->BufferUsage, desc->BufferCount, DXGI_SCALING_STRETCH,
                                desc->SwapEffect, DXGI_ALPHA_MODE_UNSPECIFIED, desc->Flags};
    IDXGISwapChain1* chain = nullptr;
    // chain stays null on failure, so out is written as null in that case too.
    HRESULT hr = CreateSwapChainForHwnd(device, desc->OutputWindow, &desc1, nullptr, nullptr, &chain);
    *out = chain;
    return hr;
}

} // namespace platform::dxgi

extern "C" HRESULT WINAPI CreateDXGIFactory2(UINT flags, REFIID riid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // With no Vulkan instance no factory is made at all.
    if (!platform::GetVulkanInstance().instance)
        return DXGI_ERROR_UNSUPPORTED;
    auto* factory = new platform::dxgi::Factory(flags);
    // Same query-then-release hand-off as HandOut.
    HRESULT hr = factory->QueryInterface(riid, out);
    factory->Release();
    return hr;
}
