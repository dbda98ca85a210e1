/*
 * Samples keyboard and mouse through DirectInput and pad 0 through XInput once per frame. Update
 * moves the current button state into the previous slot, clears the current state and the analogs,
 * reads every device, and then derives hold durations and time-scaled analogs. Every query reads
 * these arrays, so it sees the state of the last Update. Initialize needs MainWindow to exist,
 * since both devices bind their cooperative level to it. Keyboard and mouse count only while the
 * main window is in the foreground and visible.
 */
#include "engine/framework/Input.h"

#include <windows.h>
#include <dinput.h>
#include <xinput.h>

#include <cstring>

#include "demo/DemoTimeline.h"
#include "engine/framework/GameCore.h"

namespace Input {

namespace {

// Keys take values 0..103; the pad has 118-104 = 14 buttons and the mouse 126-118 = 8.
constexpr int kKeyCount = PadDpadUp; // key values 0..103
constexpr int kPadButtonCount = MouseButton0 - PadDpadUp;
constexpr int kMouseButtonCount = DigitalInputCount - MouseButton0;

// Key values below this read scan code value + 1.
constexpr int kSequentialKeyCount = 80;

constexpr DWORD kKeyboardBufferSize = 10;
constexpr int kKeyboardStateSize = 256;
constexpr BYTE kKeyDownBit = 0x80;

// A trigger byte of 0..255 maps to 0..1; 128 gives about 0.502.
constexpr float kTriggerScale = 1.0f / 255.0f;
// Mouse deltas are in device counts: 100 counts give 0.18, and Y is negated below so that upward
// motion is positive.
constexpr float kMouseScale = 0.0018f;

// Scan codes of the key values from kSequentialKeyCount on.
constexpr BYTE kExtendedKeyCodes[kKeyCount - kSequentialKeyCount] = {
    DIK_NUMPAD3, DIK_NUMPAD0, DIK_DECIMAL, DIK_F11,    DIK_F12,    DIK_NUMPADENTER, DIK_RCONTROL, DIK_DIVIDE,
    DIK_SYSRQ,   DIK_RMENU,   DIK_PAUSE,   DIK_HOME,   DIK_UP,     DIK_PRIOR,       DIK_LEFT,     DIK_RIGHT,
    DIK_END,     DIK_DOWN,    DIK_NEXT,    DIK_INSERT, DIK_DELETE, DIK_LWIN,        DIK_RWIN,     DIK_APPS,
};

// XInput button bit of each pad value, in enumeration order.
constexpr WORD kPadButtonBits[kPadButtonCount] = {
    XINPUT_GAMEPAD_DPAD_UP,       XINPUT_GAMEPAD_DPAD_DOWN,      XINPUT_GAMEPAD_DPAD_LEFT,  XINPUT_GAMEPAD_DPAD_RIGHT,
    XINPUT_GAMEPAD_START,         XINPUT_GAMEPAD_BACK,           XINPUT_GAMEPAD_LEFT_THUMB, XINPUT_GAMEPAD_RIGHT_THUMB,
    XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER, XINPUT_GAMEPAD_A,          XINPUT_GAMEPAD_B,
    XINPUT_GAMEPAD_X,             XINPUT_GAMEPAD_Y,
};

// Index 0 holds this frame's state, index 1 the previous frame's.
bool s_Buttons[2][DigitalInputCount];
float s_HoldDuration[DigitalInputCount];
float s_Analogs[AnalogInputCount];
// Each analog multiplied by the frame time.
float s_AnalogsTC[AnalogInputCount];

IDirectInput8W* s_DI = nullptr;
IDirectInputDevice8W* s_Keyboard = nullptr;
IDirectInputDevice8W* s_Mouse = nullptr;

DIMOUSESTATE2 s_MouseState;
BYTE s_Keybuffer[kKeyboardStateSize];
BYTE s_DXKeyMapping[kKeyCount];

// Maps an axis onto -1..1 with a dead band of +-deadZone around 0 and no
// jump at the band's edge.
float FilterAnalogInput(int val, int deadZone)
{
    // With dead zone d, -32768 maps to (-32768+d)/(32768-d) = -1 and 32767 to 1, while plus or
    // minus d both map to 0, so the output is continuous at the band's edge.
    if (val <= -deadZone)
        return float(val + deadZone) / float(32768 - deadZone);
    if (val >= deadZone)
        return float(val - deadZone) / float(32767 - deadZone);
    return 0.0f;
}

void ReadPad()
{
    XINPUT_STATE state;
    // Without a connected pad the pad values keep the zeros Update wrote.
    if (XInputGetState(0, &state) != ERROR_SUCCESS)
        return;

    const XINPUT_GAMEPAD& pad = state.Gamepad;
    for (int b = 0; b < kPadButtonCount; ++b)
        s_Buttons[0][PadDpadUp + b] = (pad.wButtons & kPadButtonBits[b]) != 0;

    s_Analogs[PadLeftTrigger] = pad.bLeftTrigger * kTriggerScale;
    s_Analogs[PadRightTrigger] = pad.bRightTrigger * kTriggerScale;
    s_Analogs[PadLeftStickX] = FilterAnalogInput(pad.sThumbLX, XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE);
    s_Analogs[PadLeftStickY] = FilterAnalogInput(pad.sThumbLY, XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE);
    s_Analogs[PadRightStickX] = FilterAnalogInput(pad.sThumbRX, XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE);
    s_Analogs[PadRightStickY] = FilterAnalogInput(pad.sThumbRY, XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE);
}

// A device that cannot be acquired or read leaves its buffer as the last
// successful read wrote it; that would hold keys down and repeat mouse
// motion, so such a read counts as "nothing pressed, nothing moved".
void ReadDevice(IDirectInputDevice8W* device, DWORD size, void* data)
{
    if (device && SUCCEEDED(device->Acquire()) && SUCCEEDED(device->GetDeviceState(size, data)))
        return;
    std::memset(data, 0, size);
}

void ReadKeyboardAndMouse()
{
    // Out of focus both buffers are zeroed, so no key stays held and the mouse reports no motion.
    if (GetForegroundWindow() != GameCore::MainWindow || !IsWindowVisible(GameCore::MainWindow)) {
        std::memset(&s_MouseState, 0, sizeof(s_MouseState));
        std::memset(s_Keybuffer, 0, sizeof(s_Keybuffer));
        return;
    }
    ReadDevice(s_Mouse, sizeof(s_MouseState), &s_MouseState);
    ReadDevice(s_Keyboard, sizeof(s_Keybuffer), s_Keybuffer);
}

void ApplyKeyboardAndMouse()
{
    // The 256-byte keyboard state is indexed by scan code, which the key map supplies.
    for (int k = 0; k < kKeyCount; ++k)
        s_Buttons[0][k] = (s_Keybuffer[s_DXKeyMapping[k]] & kKeyDownBit) != 0;

    // Any nonzero mouse button byte counts as pressed.
    for (int b = 0; b < kMouseButtonCount; ++b)
        s_Buttons[0][MouseButton0 + b] = s_MouseState.rgbButtons[b] != 0;

    s_Analogs[MouseX] = float(s_MouseState.lX) * kMouseScale;
    s_Analogs[MouseY] = float(s_MouseState.lY) * -kMouseScale;
    // The wheel is reduced to its direction; with no motion it keeps the 0 Update wrote.
    if (s_MouseState.lZ > 0)
        s_Analogs[MouseWheel] = 1.0f;
    else if (s_MouseState.lZ < 0)
        s_Analogs[MouseWheel] = -1.0f;
}

void CreateKeyboard()
{
    // On any failure the keyboard stays null, and ReadDevice then reports nothing pressed.
    if (!s_DI || FAILED(s_DI->CreateDevice(GUID_SysKeyboard, &s_Keyboard, nullptr)) || !s_Keyboard)
        return;
    s_Keyboard->SetDataFormat(&c_dfDIKeyboard);
    s_Keyboard->SetCooperativeLevel(GameCore::MainWindow, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);

    DIPROPDWORD dipdw = {};
    dipdw.diph.dwSize = sizeof(DIPROPDWORD);
    dipdw.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    dipdw.diph.dwObj = 0;
    dipdw.diph.dwHow = DIPH_DEVICE;
    // A buffer of 10 events; the reads here use GetDeviceState, which returns immediate state.
    dipdw.dwData = kKeyboardBufferSize;
    s_Keyboard->SetProperty(DIPROP_BUFFERSIZE, &dipdw.diph);
}

void CreateMouse()
{
    if (!s_DI || FAILED(s_DI->CreateDevice(GUID_SysMouse, &s_Mouse, nullptr)) || !s_Mouse)
        return;
    s_Mouse->SetDataFormat(&c_dfDIMouse2);
    s_Mouse->SetCooperativeLevel(GameCore::MainWindow, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
}

void ReleaseDevice(IDirectInputDevice8W*& device)
{
    if (!device)
        return;
    // The pointer is nulled after Release, so a second Shutdown does nothing.
    device->Unacquire();
    device->Release();
    device = nullptr;
}

} // namespace

void BuildKeyMap()
{
    // KeyEscape (0) reads scan code 1, Key1 (1) reads 2, and KeyNumpad2 (79) reads 80; from value
    // 80 on the table supplies the codes.
    for (int k = 0; k < kSequentialKeyCount; ++k)
        s_DXKeyMapping[k] = BYTE(k + 1);
    for (int k = kSequentialKeyCount; k < kKeyCount; ++k)
        s_DXKeyMapping[k] = kExtendedKeyCodes[k - kSequentialKeyCount];
}

void Initialize()
{
    std::memset(s_Buttons, 0, sizeof(s_Buttons));
    std::memset(s_Analogs, 0, sizeof(s_Analogs));

    // The demo's timeline table is filled during input start-up.
    DemoTimeline::Initialize();

    BuildKeyMap();

    void* di = nullptr;
    // On failure s_DI stays null, so neither device is created and every keyboard and mouse read
    // yields zeros.
    if (SUCCEEDED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W, &di,
                                     nullptr)))
        s_DI = static_cast<IDirectInput8W*>(di);
    CreateKeyboard();
    CreateMouse();

    std::memset(&s_MouseState, 0, sizeof(s_MouseState));
    std::memset(s_Keybuffer, 0, sizeof(s_Keybuffer));
}

void Shutdown()
{
    ReleaseDevice(s_Keyboard);
    ReleaseDevice(s_Mouse);
    if (s_DI) {
        s_DI->Release();
        s_DI = nullptr;
    }
}

void Update(float deltaT)
{
    // The copy must come before the clear, or WasJustPressed could not compare this frame with the
    // last.
    std::memcpy(s_Buttons[1], s_Buttons[0], sizeof(s_Buttons[0]));
    std::memset(s_Buttons[0], 0, sizeof(s_Buttons[0]));
    std::memset(s_Analogs, 0, sizeof(s_Analogs));

    ReadPad();
    ReadKeyboardAndMouse();
    ApplyKeyboardAndMouse();

    for (int i = 0; i < DigitalInputCount; ++i) {
        if (!s_Buttons[0][i])
            continue;
        // A newly pressed button starts at 0 and each further held frame adds deltaT: three frames
        // at 0.016 s give 0, 0.016 and 0.032. A released button keeps its last duration until its
        // next press.
        if (s_Buttons[1][i])
            s_HoldDuration[i] += deltaT;
        else
            s_HoldDuration[i] = 0.0f;
    }

    for (int i = 0; i < AnalogInputCount; ++i)
        s_AnalogsTC[i] = s_Analogs[i] * deltaT;
}

bool IsHeld(DigitalInput di)
{
    return s_Buttons[0][di];
}

bool WasJustPressed(DigitalInput di)
{
    // True only on the first frame a button is down.
    return s_Buttons[0][di] && !s_Buttons[1][di];
}

float GetHoldDuration(DigitalInput di)
{
    return s_HoldDuration[di];
}

float GetAnalog(AnalogInput ai)
{
    return s_Analogs[ai];
}

float GetAnalogScaled(AnalogInput ai)
{
    return s_AnalogsTC[ai];
}

} // namespace Input
