// IDXGIOutput6 for the display the window is on. The layer presents 8-bit
// SDR, so the output reports sRGB primaries and the G2.2 colour space.
#pragma once
#include "dxgi/DxgiObject.h"

namespace platform::dxgi {

class Output final : public DxgiObject<IDXGIOutput6, IDXGIObject, IDXGIOutput> {
public:
    explicit Output(IUnknown* parent) { SetParent(parent); }

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT, UINT, UINT* count, DXGI_MODE_DESC*) override;
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC*, DXGI_MODE_DESC*, IUnknown*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE WaitForVBlank() override;
    HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown*, BOOL) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE ReleaseOwnership() override {}
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_OUTPUT_DESC1* desc) override;
    HRESULT STDMETHODCALLTYPE CheckHardwareCompositionSupport(UINT* flags) override;
};

} // namespace platform::dxgi
