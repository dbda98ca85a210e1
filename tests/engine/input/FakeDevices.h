// Synthetic keyboard, mouse, pad and window state behind the DirectInput,
// XInput and window calls that Input makes.
#pragma once
#include <windows.h>
#include <dinput.h>
#include <xinput.h>

namespace fake {

inline constexpr HWND kMainWindow = 7;
inline constexpr HWND kOtherWindow = 9;

struct DeviceRecord {
    bool created = false;
    const DIDATAFORMAT* format = nullptr;
    HWND cooperativeWindow = 0;
    DWORD cooperativeFlags = 0;
    DWORD bufferSize = 0;
    bool acquired = false;
    bool acquireFails = false;
    bool readFails = false; // fails like an unacquired device: buffer untouched
    int refs = 0;
};

struct World {
    HWND foreground = kMainWindow;
    bool visible = true;
    bool createFails = false;
    int timelineInits = 0;
    int directInputRefs = 0;

    bool padConnected = false;
    XINPUT_GAMEPAD pad = {};

    BYTE keys[256] = {};
    DIMOUSESTATE2 mouse = {};

    DeviceRecord keyboard;
    DeviceRecord mouseDevice;
};

// Reset before each test; the devices read from it.
World& GetWorld();
void Reset();

} // namespace fake
