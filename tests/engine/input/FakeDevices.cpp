/*
 * Supplies its own DirectInput8Create, XInputGetState and window queries, plus
 * GameCore::MainWindow and DemoTimeline::Initialize, so the input code under test runs on
 * synthetic devices. All the state lives in the one World returned by GetWorld, which tests reset
 * and edit and the fakes read on every call. DirectInput8Create yields a FakeDirectInput whose
 * CreateDevice yields a keyboard or mouse FakeDevice. Each device writes its format, cooperative
 * level, buffer size, acquire state and reference count into its own DeviceRecord in World, so
 * tests can check how Input drove it.
 */
#include "FakeDevices.h"

#include <cstring>

#include "engine/framework/GameCore.h"

namespace GameCore {
HWND MainWindow = fake::kMainWindow;
}

namespace DemoTimeline {
void Initialize()
{
    // Counts the calls, so a test can check that Initialize started the timeline once.
    ++fake::GetWorld().timelineInits;
}
} // namespace DemoTimeline

namespace fake {

World& GetWorld()
{
    // A function-local static gives one World per process, built on first use.
    static World world;
    return world;
}

void Reset()
{
    // Assigning a default-built World clears every record, counter and input byte at once.
    GetWorld() = World();
}

namespace {

class FakeDevice final : public IDirectInputDevice8W {
public:
    explicit FakeDevice(bool keyboard) : m_keyboard(keyboard) 
    {
        // The reference count lives in the World record rather than in the object, so a test can
        // still read it as 0 after the device has deleted itself.
        Record().created = true;
        Record().refs = 1;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++Record().refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --Record().refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetProperty(REFGUID, LPDIPROPHEADER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID prop, LPCDIPROPHEADER header) override
    {
        // Only DIPROP_BUFFERSIZE is accepted, and only in whole-device DIPROPDWORD form. Anything
        // else is rejected with DIERR_INVALIDPARAM and nothing is recorded.
        if (prop != DIPROP_BUFFERSIZE || header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE)
            return DIERR_INVALIDPARAM;
        Record().bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        return DI_OK;
    }
    HRESULT STDMETHODCALLTYPE Acquire() override
    {
        if (Record().acquireFails)
            return DIERR_OTHERAPPHASPRIO;
        Record().acquired = true;
        return DI_OK;
    }
    HRESULT STDMETHODCALLTYPE Unacquire() override
    {
        Record().acquired = false;
        return DI_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID data) override
    {
        // The not-acquired check comes before readFails. A set readFails then fails only an
        // acquired device. On every failure path the caller's buffer is left untouched.
        if (!Record().acquired)
            return DIERR_NOTACQUIRED;
        if (Record().readFails)
            return DIERR_INPUTLOST;
        World& w = GetWorld();
        // Data is copied only when the size matches this device's kind: the 256 key bytes for the
        // keyboard, the DIMOUSESTATE2 struct for the mouse.
        if (m_keyboard && size == sizeof(w.keys))
            std::memcpy(data, w.keys, size);
        else if (!m_keyboard && size == sizeof(w.mouse))
            std::memcpy(data, &w.mouse, size);
        else
            return DIERR_INVALIDPARAM;
        return DI_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT format) override
    {
        Record().format = format;
        return DI_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd, DWORD flags) override
    {
        Record().cooperativeWindow = hwnd;
        Record().cooperativeFlags = flags;
        return DI_OK;
    }

private:
    // The flag picks which of World's two records this device reads and writes.
    DeviceRecord& Record() const { return m_keyboard ? GetWorld().keyboard : GetWorld().mouseDevice; }
    bool m_keyboard;
};

class FakeDirectInput final : public IDirectInput8W {
public:
    FakeDirectInput() { GetWorld().directInputRefs = 1; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++GetWorld().directInputRefs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --GetWorld().directInputRefs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8W* device, LPUNKNOWN) override
    {
        // Only the system keyboard and system mouse can be created. Any other GUID gets
        // DIERR_DEVICENOTREG and the output is left unset.
        if (guid == GUID_SysKeyboard)
            *device = new FakeDevice(true);
        else if (guid == GUID_SysMouse)
            *device = new FakeDevice(false);
        else
            return DIERR_DEVICENOTREG;
        return DI_OK;
    }
};

} // namespace
} // namespace fake

EXTERN_C HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, LPVOID* out, LPUNKNOWN)
{
    *out = nullptr;
    // Creation fails when the world says so, when the version is not 0x0800, or when the caller
    // asks for an interface other than IDirectInput8W.
    if (fake::GetWorld().createFails || version != 0x0800 || riid != IID_IDirectInput8W)
        return E_FAIL;
    *out = static_cast<IDirectInput8W*>(new fake::FakeDirectInput());
    return DI_OK;
}

EXTERN_C DWORD WINAPI XInputGetState(DWORD user, XINPUT_STATE* state)
{
    const fake::World& w = fake::GetWorld();
    // Only pad 0 exists, and it is reported only while padConnected is set. The packet number is
    // always 1.
    if (user != 0 || !w.padConnected)
        return ERROR_DEVICE_NOT_CONNECTED;
    state->dwPacketNumber = 1;
    state->Gamepad = w.pad;
    return ERROR_SUCCESS;
}

EXTERN_C HWND WINAPI GetForegroundWindow(void)
{
    return fake::GetWorld().foreground;
}

EXTERN_C BOOL WINAPI IsWindowVisible(HWND hwnd)
{
    // Only the main window can ever read as visible.
    return hwnd == fake::kMainWindow && fake::GetWorld().visible;
}

EXTERN_C HMODULE WINAPI GetModuleHandleW(LPCWSTR)
{
    return nullptr;
}
