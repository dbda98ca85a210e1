// Keyboard, mouse and game pad 0 as two fixed vocabularies, sampled once per
// frame: digital inputs (down/up, edges, hold times) and analog inputs.
#pragma once

namespace Input {

enum DigitalInput {
    // Keyboard keys; each reads one DirectInput scan code (see BuildKeyMap).
    KeyEscape = 0,
    Key1,
    Key2,
    Key3,
    Key4,
    Key5,
    Key6,
    Key7,
    Key8,
    Key9,
    Key0,
    KeyMinus,
    KeyEquals,
    KeyBackspace,
    KeyTab,
    KeyQ,
    KeyW,
    KeyE,
    KeyR,
    KeyT,
    KeyY,
    KeyU,
    KeyI,
    KeyO,
    KeyP,
    KeyLeftBracket,
    KeyRightBracket,
    KeyReturn,
    KeyLeftControl,
    KeyA,
    KeyS,
    KeyD,
    KeyF,
    KeyG,
    KeyH,
    KeyJ,
    KeyK,
    KeyL,
    KeySemicolon,
    KeyApostrophe,
    KeyGrave,
    KeyLeftShift,
    KeyBackslash,
    KeyZ,
    KeyX,
    KeyC,
    KeyV,
    KeyB,
    KeyN,
    KeyM,
    KeyComma,
    KeyPeriod,
    KeySlash,
    KeyRightShift,
    KeyNumpadMultiply,
    KeyLeftAlt,
    KeySpace,
    KeyCapsLock,
    KeyF1,
    KeyF2,
    KeyF3,
    KeyF4,
    KeyF5,
    KeyF6,
    KeyF7,
    KeyF8,
    KeyF9,
    KeyF10,
    KeyNumLock,
    KeyScrollLock,
    KeyNumpad7,
    KeyNumpad8,
    KeyNumpad9,
    KeyNumpadMinus,
    KeyNumpad4,
    KeyNumpad5,
    KeyNumpad6,
    KeyNumpadPlus,
    KeyNumpad1,
    KeyNumpad2,
    KeyNumpad3, // 80
    KeyNumpad0,
    KeyNumpadDecimal,
    KeyF11,
    KeyF12,
    KeyNumpadEnter,
    KeyRightControl,
    KeyNumpadDivide,
    KeyPrintScreen,
    KeyRightAlt,
    KeyPause,
    KeyHome,
    KeyUp,
    KeyPageUp,
    KeyLeft,
    KeyRight,
    KeyEnd,
    KeyDown,
    KeyPageDown,
    KeyInsert,
    KeyDelete,
    KeyLeftWindows,
    KeyRightWindows,
    KeyApps, // 103

    // Pad buttons, in XInput button-bit order.
    PadDpadUp, // 104
    PadDpadDown,
    PadDpadLeft,
    PadDpadRight,
    PadStart,
    PadBack,
    PadLeftThumb,
    PadRightThumb,
    PadLeftShoulder,
    PadRightShoulder,
    PadA,
    PadB,
    PadX,
    PadY, // 117

    // The eight button bytes of the extended mouse state.
    MouseButton0, // 118
    MouseButton1,
    MouseButton2,
    MouseButton3,
    MouseButton4,
    MouseButton5,
    MouseButton6,
    MouseButton7, // 125

    DigitalInputCount // 126
};

enum AnalogInput {
    PadLeftTrigger = 0,
    PadRightTrigger,
    PadLeftStickX,
    PadLeftStickY,
    PadRightStickX,
    PadRightStickY,
    MouseX,
    MouseY,
    MouseWheel,

    AnalogInputCount // 9
};

void Initialize();
void Shutdown();
void Update(float deltaT);

bool IsHeld(DigitalInput di);
bool WasJustPressed(DigitalInput di);
float GetHoldDuration(DigitalInput di);

float GetAnalog(AnalogInput ai);
float GetAnalogScaled(AnalogInput ai);

// Fills the scan code that each key value reads; called by Initialize.
void BuildKeyMap();

} // namespace Input
