// IDXGIAdapter1 for one Vulkan physical device. It also answers
// IVulkanAdapter, through which D3D12CreateDevice finds the device.
#pragma once
#include "d3d12/AdapterLink.h"
#include "dxgi/DxgiObject.h"

namespace platform::dxgi {

class Adapter final : public DxgiObject<IDXGIAdapter1, IDXGIObject, IDXGIAdapter>, public IVulkanAdapter {
public:
    Adapter(IUnknown* factory, VkPhysicalDevice physical);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return DxgiObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return DxgiObject::Release(); }

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** out) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override;

    VkPhysicalDevice STDMETHODCALLTYPE GetVulkanPhysicalDevice() override { return m_physical; }

private:
    VkPhysicalDevice m_physical;
    DXGI_ADAPTER_DESC1 m_desc{};
};

// The DXGI description of a Vulkan device: CPU devices are software
// adapters; a GPU's dedicated memory is its largest device-local heap.
DXGI_ADAPTER_DESC1 DescribeAdapter(VkPhysicalDevice physical);

} // namespace platform::dxgi
