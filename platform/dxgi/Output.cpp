/*
 * Describes one fixed display for DXGI callers: its desktop rectangle comes from SDL's first
 * display when SDL video is running, and from a fixed 1920x1080 rectangle otherwise. GetDesc1
 * fills the full description with constant SDR colour values, and GetDesc copies its shared fields
 * from that result, so the two always agree. The mode list is always empty, hardware composition
 * is reported as unsupported, and WaitForVBlank blocks on the process-wide VBlankClock.
 */
#include "dxgi/Output.h"
#include "dxgi/VBlankClock.h"

#include <SDL.h>

#include <cwchar>

namespace platform::dxgi {
namespace {

// Used when SDL video is not initialised or the display query fails.
constexpr RECT kHeadlessDesktop{0, 0, 1920, 1080};
constexpr float kSdrWhiteNits = 270.0f;

RECT DesktopRect()
{
    SDL_Rect bounds;
    // SDL gives origin and size; RECT wants right and bottom edges, so bounds 0,0,2560,1440 become
    // {0,0,2560,1440} and a display at x 2560 becomes {2560,0,5120,1440}.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayBounds(0, &bounds) == 0)
        return RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return kHeadlessDesktop;
}

} // namespace

HRESULT STDMETHODCALLTYPE Output::GetDesc(DXGI_OUTPUT_DESC* desc)
{
    if (!desc)
        return E_INVALIDARG;
    DXGI_OUTPUT_DESC1 full;
    // GetDesc1 cannot fail for a non-null pointer, so its result is not checked.
    GetDesc1(&full);
    *desc = DXGI_OUTPUT_DESC{};
    // DeviceName holds 32 WCHARs, which bounds the copy.
    std::wcsncpy(desc->DeviceName, full.DeviceName, 32);
    desc->DesktopCoordinates = full.DesktopCoordinates;
    desc->AttachedToDesktop = full.AttachedToDesktop;
    desc->Rotation = full.Rotation;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Output::GetDesc1(DXGI_OUTPUT_DESC1* desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = DXGI_OUTPUT_DESC1{};
    std::wcsncpy(desc->DeviceName, L"\\\\.\\DISPLAY1", 32);
    desc->DesktopCoordinates = DesktopRect();
    desc->AttachedToDesktop = TRUE;
    desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    desc->BitsPerColor = 8;
    desc->ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
    // BT.709 primaries and D65 white.
    desc->RedPrimary[0] = 0.64f, desc->RedPrimary[1] = 0.33f;
    desc->GreenPrimary[0] = 0.30f, desc->GreenPrimary[1] = 0.60f;
    desc->BluePrimary[0] = 0.15f, desc->BluePrimary[1] = 0.06f;
    desc->WhitePoint[0] = 0.3127f, desc->WhitePoint[1] = 0.3290f;
    desc->MinLuminance = 0.5f;
    // Peak and full-frame luminance are the same SDR white level.
    desc->MaxLuminance = kSdrWhiteNits;
    desc->MaxFullFrameLuminance = kSdrWhiteNits;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Output::GetDisplayModeList(DXGI_FORMAT, UINT, UINT* count, DXGI_MODE_DESC*)
{
    if (!count)
        return E_INVALIDARG;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Output::WaitForVBlank()
{
    // Blocks until the shared clock's next tick.
    VBlankClock::Shared().WaitForNext();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Output::CheckHardwareCompositionSupport(UINT* flags)
{
    if (!flags)
        return E_INVALIDARG;
    *flags = 0;
    return S_OK;
}

} // namespace platform::dxgi
