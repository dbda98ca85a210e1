// DirectInput 8 over SDL2: the system keyboard and mouse as immediate-state
// devices. Foreground cooperation follows the window layer's foreground
// window, which is the window holding SDL's input focus.
#include <windows.h>
#include <dinput.h>

#include <atomic>
#include <cstring>

#include "input/SdlInputState.h"

namespace {

using platform::input::CopyKeyState;
using platform::input::DiscardMouseMotion;
using platform::input::StartWatching;
using platform::input::StopWatching;
using platform::input::TakeMouseState;

// SetCooperativeLevel requires exactly one flag from each of these two pairs.
constexpr DWORD kLevelExclusivity = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE;
constexpr DWORD kLevelScope = DISCL_FOREGROUND | DISCL_BACKGROUND;

// bits & (bits - 1) clears the lowest set bit, so the result is zero only when one bit was set.
// For example, with both DISCL_EXCLUSIVE and DISCL_NONEXCLUSIVE present, two bits remain, one
// survives the clearing, and the function returns false. With no bits present it also returns
// false.
bool ExactlyOneOf(DWORD flags, DWORD mask)
{
    DWORD bits = flags & mask;
    return bits != 0 && (bits & (bits - 1)) == 0;
}

// Reference counting and the identity part of IUnknown for one interface.
template <class Interface>
class ComObject : public Interface {
public:
    // Answers only for IUnknown and the wrapped interface, and returns the same pointer for both.
    // The reference is added before the pointer is handed out, so the caller owns one reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != __uuidof(IUnknown) && riid != __uuidof(Interface))
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    // left is taken from the decrement itself. After delete this, no member may be read.
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Each object calls StartWatching when built and StopWatching when destroyed, so the calls
    // stay paired for every factory and device.
    ComObject() { StartWatching(); }
    virtual ~ComObject() { StopWatching(); }

private:
    // Starts at 1 so that the creator's pointer is the first reference. new objects are returned
    // without an extra AddRef.
    std::atomic<ULONG> m_refs{1};
};

class InputDevice final : public ComObject<IDirectInputDevice8W> {
public:
    enum class Kind { Keyboard, Mouse };
    explicit InputDevice(Kind kind) : m_kind(kind) {}

    // Returns whatever SetProperty stored, which is 0 until SetProperty is called. No other
    // property is served, because CheckDeviceProperty rejects every GUID except DIPROP_BUFFERSIZE.
    HRESULT STDMETHODCALLTYPE GetProperty(REFGUID rguidProp, LPDIPROPHEADER pdiph) override
    {
        HRESULT hr = CheckDeviceProperty(rguidProp, pdiph);
        if (FAILED(hr))
            return hr;
        reinterpret_cast<DIPROPDWORD*>(pdiph)->dwData = m_bufferSize;
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID rguidProp, LPCDIPROPHEADER pdiph) override
    {
        HRESULT hr = CheckDeviceProperty(rguidProp, pdiph);
        if (FAILED(hr))
            return hr;
        if (m_acquired)
            return DIERR_ACQUIRED;
        m_bufferSize = reinterpret_cast<const DIPROPDWORD*>(pdiph)->dwData;
        return DI_OK;
    }

    // The checks run in a fixed order: no data format fails first, then missing focus. A
    // foreground device out of focus therefore fails even when it is already acquired, rather than
    // reporting DI_NOEFFECT.
    HRESULT STDMETHODCALLTYPE Acquire() override
    {
        if (!m_formatSet)
            return DIERR_INVALIDPARAM;
        if (!HasRequiredFocus())
            return DIERR_OTHERAPPHASPRIO;
        if (m_acquired)
            return DI_NOEFFECT;
        m_acquired = true;
        // Motion made while we were not acquired is not ours to report.
        if (m_kind == Kind::Mouse)
            DiscardMouseMotion();
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE Unacquire() override
    {
        if (!m_acquired)
            return DI_NOEFFECT;
        m_acquired = false;
        return DI_OK;
    }

    // Losing focus drops the acquisition here. The caller then sees DIERR_INPUTLOST and must call
    // Acquire again, which keeps returning DIERR_OTHERAPPHASPRIO until the window regains focus.
    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD cbData, LPVOID lpvData) override
    {
        if (!lpvData || !m_formatSet || cbData != StateSize())
            return DIERR_INVALIDPARAM;
        if (!m_acquired)
            return DIERR_NOTACQUIRED;
        if (!HasRequiredFocus()) {
            m_acquired = false;
            return DIERR_INPUTLOST;
        }
        if (m_kind == Kind::Keyboard)
            CopyKeyState(static_cast<BYTE*>(lpvData));
        else
            TakeMouseState(static_cast<DIMOUSESTATE2*>(lpvData));
        return DI_OK;
    }

    // Only the sizes are checked, not the object list. dwDataSize must equal StateSize(), so a
    // mouse format sized for the smaller DIMOUSESTATE is rejected.
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT lpdf) override
    {
        if (!lpdf || lpdf->dwSize != sizeof(DIDATAFORMAT) || lpdf->dwDataSize != StateSize())
            return DIERR_INVALIDPARAM;
        if (m_acquired)
            return DIERR_ACQUIRED;
        m_formatSet = true;
        return DI_OK;
    }

    // A background level may have a null window, because HasRequiredFocus never consults m_window
    // for it. For example, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND with a window stores that window
    // and sets m_foreground.
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd, DWORD dwFlags) override
    {
        if (!ExactlyOneOf(dwFlags, kLevelExclusivity) || !ExactlyOneOf(dwFlags, kLevelScope))
            return DIERR_INVALIDPARAM;
        if ((dwFlags & DISCL_FOREGROUND) && !hwnd)
            return DIERR_INVALIDPARAM;
        if (m_acquired)
            return DIERR_ACQUIRED;
        m_window = hwnd;
        m_foreground = (dwFlags & DISCL_FOREGROUND) != 0;
        return DI_OK;
    }

private:
    DWORD StateSize() const { return m_kind == Kind::Keyboard ? platform::input::kKeyStateSize : sizeof(DIMOUSESTATE2); }

    // Foreground devices only deliver while their window is the foreground
    // window; background ones (the default level) always do.
    bool HasRequiredFocus() const { return !m_foreground || GetForegroundWindow() == m_window; }

    // Other properties get E_NOTIMPL, not an error about the parameters. The header must describe
    // a whole-device DIPROPDWORD, meaning DIPH_DEVICE with object 0.
    static HRESULT CheckDeviceProperty(REFGUID rguidProp, const DIPROPHEADER* pdiph)
    {
        if (rguidProp != DIPROP_BUFFERSIZE)
            return E_NOTIMPL;
        if (!pdiph || pdiph->dwSize != sizeof(DIPROPDWORD) || pdiph->dwHeaderSize != sizeof(DIPROPHEADER) ||
            pdiph->dwHow != DIPH_DEVICE || pdiph->dwObj != 0)
            return DIERR_INVALIDPARAM;
        return DI_OK;
    }

    Kind m_kind;
    bool m_formatSet = false;
    bool m_acquired = false;
    bool m_foreground = false;
    HWND m_window = 0;
    DWORD m_bufferSize = 0;
};

class DirectInput final : public ComObject<IDirectInput8W> {
public:
    // Aggregation is refused. Any GUID other than the system keyboard or mouse leaves the out
    // pointer null and returns DIERR_DEVICENOTREG.
    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID rguid, LPDIRECTINPUTDEVICE8W* lplpDirectInputDevice,
                                           LPUNKNOWN pUnkOuter) override
    {
        if (!lplpDirectInputDevice)
            return E_POINTER;
        *lplpDirectInputDevice = nullptr;
        if (pUnkOuter)
            return DIERR_INVALIDPARAM;
        if (rguid == GUID_SysKeyboard)
            *lplpDirectInputDevice = new InputDevice(InputDevice::Kind::Keyboard);
        else if (rguid == GUID_SysMouse)
            *lplpDirectInputDevice = new InputDevice(InputDevice::Kind::Mouse);
        else
            return DIERR_DEVICENOTREG;
        return DI_OK;
    }
};

} // namespace

// The version must equal DIRECTINPUT_VERSION exactly, so a newer version also gets
// DIERR_OLDDIRECTINPUTVERSION. Only the wide interface IID is accepted, and the out pointer is
// null on every failure.
EXTERN_C HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD dwVersion, REFIID riidltf, LPVOID* ppvOut,
                                           LPUNKNOWN punkOuter)
{
    if (!ppvOut)
        return E_POINTER;
    *ppvOut = nullptr;
    if (dwVersion != DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (punkOuter)
        return DIERR_INVALIDPARAM;
    if (riidltf != IID_IDirectInput8W)
        return DIERR_NOINTERFACE;
    *ppvOut = static_cast<IDirectInput8W*>(new DirectInput());
    return DI_OK;
}
