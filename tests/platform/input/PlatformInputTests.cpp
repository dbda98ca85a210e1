/*
 * Tests how SDL input becomes DirectInput and XInput results: first the pure key and button
 * mapping functions, then keyboard and mouse devices built as KeyboardAndMouse builds them and
 * read after synthetic SDL events are pushed onto the queue, then a virtual SDL controller read
 * through XInputGetState as pad 0. In the device tests, the order of pushing events, acquiring and
 * reading is itself what is checked, so moving a push past a read changes the expected values.
 * XInputPad attaches one virtual joystick in SetUp and detaches it in TearDown, and skips when pad
 * 0 already answers.
 */
#include <gtest/gtest.h>

#include <iterator>

#include <SDL.h>

#include <windows.h>
#include <dinput.h>
#include <xinput.h>

#include "KeyboardAndMouse.h"
#include "input/SdlInputState.h"

namespace {

using platform::input::ScancodeToDik;
using platform::input::SdlButtonToDiButton;

// Pairs an SDL scancode with the DirectInput code that ScancodeToDik must return for it.
struct ScancodeCase {
    SDL_Scancode sdl;
    int dik;
};

// Every key the engine reads, written out with its DirectInput code.
const ScancodeCase kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
};

TEST(ScancodeMap, EveryEngineKeyHasItsDirectInputCode)
{
    // Pins the table at 104 rows, so a dropped or added row fails here before the per-key checks
    // run.
    ASSERT_EQ(std::size(kScancodes), 104u);
    for (const ScancodeCase& c : kScancodes)
        EXPECT_EQ(ScancodeToDik(c.sdl), c.dik) << SDL_GetScancodeName(c.sdl);
}

TEST(ScancodeMap, NoTwoKeysShareACodeAndOthersHaveNone)
{
    // owners[c] counts how many scancodes map to code c. This relies on every result lying in
    // 0..255. Code 0 collects every unmapped scancode, which is why the check below starts at 1.
    int owners[256] = {};
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        ++owners[ScancodeToDik(sc)];
    for (int dik = 1; dik < 256; ++dik)
        EXPECT_LE(owners[dik], 1) << "code " << dik;
    EXPECT_EQ(ScancodeToDik(SDL_SCANCODE_UNKNOWN), 0);
    // Both values just outside the valid scancode range must also give 0.
    EXPECT_EQ(ScancodeToDik(-1), 0);
    EXPECT_EQ(ScancodeToDik(SDL_NUM_SCANCODES), 0);
}

// SDL numbers its buttons left 1, middle 2, right 3, X1 4, X2 5, while DirectInput indexes left 0,
// right 1, middle 2. So the map subtracts one and swaps middle and right. Numbers outside 1..5,
// such as 0 and 9, give -1.
TEST(MouseButtonMap, DirectInputPutsRightBeforeMiddle)
{
    EXPECT_EQ(SdlButtonToDiButton(SDL_BUTTON_LEFT), 0);
    EXPECT_EQ(SdlButtonToDiButton(SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(SdlButtonToDiButton(SDL_BUTTON_MIDDLE), 2);
    EXPECT_EQ(SdlButtonToDiButton(SDL_BUTTON_X1), 3);
    EXPECT_EQ(SdlButtonToDiButton(SDL_BUTTON_X2), 4);
    EXPECT_EQ(SdlButtonToDiButton(0), -1);
    EXPECT_EQ(SdlButtonToDiButton(9), -1);
}

// Devices made the way the engine makes them, read after synthetic events.
class DirectInputDevices : public ::testing::Test, protected KeyboardAndMouse {
protected:
    void SetUp() override { CreateKeyboardAndMouse(); }
    // Releases only what was created, since each pointer starts null and CreateKeyboardAndMouse
    // may stop partway.
    void TearDown() override { ReleaseKeyboardAndMouse(); }

    static void PushKey(SDL_Scancode sc, bool down)
    {
        // Only the type, state and scancode are set; every other field stays zero. SDL_PushEvent
        // returns 1 once the event is queued.
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void PushButton(Uint8 button, bool down)
    {
        SDL_Event e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.button = button;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // Sets only the relative deltas; the absolute position stays zero, because the tests read only
    // deltas.
    static void PushMotion(int dx, int dy)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // A flipped event carries the same positive y; the test below expects it to count as a
    // negative notch.
    static void PushWheel(int notches, bool flipped = false)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    DIMOUSESTATE2 ReadMouse()
    {
        DIMOUSESTATE2 s = {};
        // Uses EXPECT rather than ASSERT, so a failed read still returns the zeroed state and the
        // caller's checks go on.
        EXPECT_EQ(m_mouse->GetDeviceState(sizeof(s), &s), DI_OK);
        return s;
    }
};

TEST_F(DirectInputDevices, KeyEventsSetTheTopBitOfTheirScanCode)
{
    ASSERT_EQ(m_keyboard->Acquire(), DI_OK);
    PushKey(SDL_SCANCODE_ESCAPE, true);
    PushKey(SDL_SCANCODE_KP_ENTER, true);

    BYTE keys[256];
    ASSERT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    // Checks all 256 bytes, so a byte set anywhere besides the two pressed keys fails.
    for (int dik = 0; dik < 256; ++dik) {
        // Keypad Enter is 0x9C in the table above, so this covers a code above 0x80 as well as one
        // below it.
        bool down = dik == DIK_ESCAPE || dik == DIK_NUMPADENTER;
        EXPECT_EQ(keys[dik], down ? 0x80 : 0) << "code " << dik;
    }
}

// A frame reads the keyboard once. Taps that start and end between two
// reads must still reach the reads, one change per read, or slow frames
// swallow key presses (and merge a release with the next press).
TEST_F(DirectInputDevices, ChangesBetweenReadsReachOneReadEach)
{
    ASSERT_EQ(m_keyboard->Acquire(), DI_OK);
    // The mouse is acquired too, so each read below can check a button tap alongside the keys.
    ASSERT_EQ(m_mouse->Acquire(), DI_OK);
    PushKey(SDL_SCANCODE_DOWN, true); // a tap
    PushKey(SDL_SCANCODE_DOWN, false);
    PushKey(SDL_SCANCODE_RETURN, true); // two taps, the second still held
    // A second press while Return is held is a repeat, not a new change, so it must not use up a
    // read.
    PushKey(SDL_SCANCODE_RETURN, true); // key repeat: no change
    PushKey(SDL_SCANCODE_RETURN, false);
    PushKey(SDL_SCANCODE_RETURN, true);
    PushButton(SDL_BUTTON_LEFT, true);
    PushButton(SDL_BUTTON_LEFT, false);

    struct Read {
        BYTE down;
        BYTE enter;
        BYTE leftButton;
    };
    // Traced per read. Down goes down then up, giving 0x80 then 0. Return goes down, up, down,
    // giving 0x80, 0, 0x80. Left goes down then up, giving 0x80 then 0. By the fourth read no
    // change is pending, so each key keeps its last state.
    const Read expected[] = {{0x80, 0x80, 0x80}, {0, 0, 0}, {0, 0x80, 0}, {0, 0x80, 0}};
    for (size_t n = 0; n < std::size(expected); ++n) {
        BYTE keys[256];
        ASSERT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
        EXPECT_EQ(keys[DIK_DOWN], expected[n].down) << "read " << n;
        EXPECT_EQ(keys[DIK_RETURN], expected[n].enter) << "read " << n;
        EXPECT_EQ(ReadMouse().rgbButtons[0], expected[n].leftButton) << "read " << n;
    }
}

TEST_F(DirectInputDevices, MouseReportsButtonsInDirectInputOrderAndMotionOnce)
{
    ASSERT_EQ(m_mouse->Acquire(), DI_OK);
    PushButton(SDL_BUTTON_RIGHT, true);
    PushButton(SDL_BUTTON_X2, true);
    PushMotion(5, -3);
    PushMotion(7, 10);
    PushWheel(1);
    PushWheel(2);

    DIMOUSESTATE2 s = ReadMouse();
    // Motion sums between reads: 5 + 7 = 12 and -3 + 10 = 7.
    EXPECT_EQ(s.lX, 12);
    EXPECT_EQ(s.lY, 7);
    // One notch counts 120, so 1 + 2 notches read as 360.
    EXPECT_EQ(s.lZ, 3 * 120);
    // SDL right lands at index 1 and X2 at index 4, following the button map tested above.
    const BYTE expected[8] = {0, 0x80, 0, 0, 0x80, 0, 0, 0};
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(s.rgbButtons[b], expected[b]) << "button " << b;

    // Motion is relative to the last read; buttons stay down until released.
    s = ReadMouse();
    // The second read has no new events, so all deltas are zero, while the right button stays held
    // at index 1.
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lY, 0);
    EXPECT_EQ(s.lZ, 0);
    EXPECT_EQ(s.rgbButtons[1], 0x80);

    PushButton(SDL_BUTTON_RIGHT, false);
    PushWheel(1, true);
    s = ReadMouse();
    EXPECT_EQ(s.rgbButtons[1], 0);
    // The flipped notch pushed above reads as one notch toward the user, -120.
    EXPECT_EQ(s.lZ, -120);
}

TEST_F(DirectInputDevices, MotionBeforeAcquireIsNotReported)
{
    PushMotion(40, 40);
    DIMOUSESTATE2 s = {};
    // A device that is not acquired refuses to read. Motion queued before Acquire must also not
    // appear afterwards.
    EXPECT_EQ(m_mouse->GetDeviceState(sizeof(s), &s), DIERR_NOTACQUIRED);
    ASSERT_EQ(m_mouse->Acquire(), DI_OK);
    // Acquiring an already acquired device returns DI_NOEFFECT rather than an error.
    EXPECT_EQ(m_mouse->Acquire(), DI_NOEFFECT);
    s = ReadMouse();
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lY, 0);
}

TEST_F(DirectInputDevices, ForegroundDevicesNeedTheirWindowInFront)
{
    // No window of this process exists, so this one cannot be in front.
    const HWND notInFront = 12345;
    // Guards the premise: if this handle were the foreground window, the expected failures below
    // would not hold.
    ASSERT_NE(GetForegroundWindow(), notInFront);
    // The cooperative level is stored without checking focus; the foreground rule applies only at
    // Acquire.
    ASSERT_EQ(m_keyboard->SetCooperativeLevel(notInFront, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(m_mouse->SetCooperativeLevel(notInFront, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(m_keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(m_mouse->Acquire(), DIERR_OTHERAPPHASPRIO);

    BYTE keys[256];
    // The failed Acquire leaves the keyboard unacquired, so reading reports DIERR_NOTACQUIRED.
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
}

TEST_F(DirectInputDevices, RejectsMisuse)
{
    // A null window is rejected.
    EXPECT_EQ(m_keyboard->SetCooperativeLevel(0, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
    // Asking for exclusive and nonexclusive together is rejected.
    EXPECT_EQ(m_keyboard->SetCooperativeLevel(1, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
              DIERR_INVALIDPARAM);
    // The mouse format does not fit a keyboard device.
    EXPECT_EQ(m_keyboard->SetDataFormat(&c_dfDIMouse2), DIERR_INVALIDPARAM);

    ASSERT_EQ(m_keyboard->Acquire(), DI_OK);
    DIMOUSESTATE2 wrongSize;
    // The buffer size must match the keyboard format's 256 bytes; the mouse state size is refused.
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(wrongSize), &wrongSize), DIERR_INVALIDPARAM);

    // The header's fields are the full struct size, the header size, object 0 and DIPH_DEVICE,
    // which address the whole device. The data asks for 10 buffer entries.
    DIPROPDWORD buffer = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 10};
    // The buffer size cannot change while the device is acquired. After Unacquire the same request
    // succeeds and reads back as 10.
    EXPECT_EQ(m_keyboard->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), DIERR_ACQUIRED);
    EXPECT_EQ(m_keyboard->Unacquire(), DI_OK);
    EXPECT_EQ(m_keyboard->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), DI_OK);
    DIPROPDWORD read = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 0};
    EXPECT_EQ(m_keyboard->GetProperty(DIPROP_BUFFERSIZE, &read.diph), DI_OK);
    EXPECT_EQ(read.dwData, 10u);

    IDirectInputDevice8W* none = nullptr;
    // An interface GUID is not a device GUID. Creation fails and the out pointer stays null.
    EXPECT_EQ(m_di->CreateDevice(IID_IDirectInput8W, &none, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(none, nullptr);
}

TEST(DirectInputCreate, LeavesAnOpenVideoSubsystemRunning)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    void* di = nullptr;
    // A null module handle is accepted.
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8W, &di, nullptr), DI_OK);
    static_cast<IDirectInput8W*>(di)->Release();
    // Releasing the DirectInput object must not shut down a video subsystem the caller started.
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    // An older version number is refused. The out pointer, left non-null by the first create, is
    // reset to null.
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8W, &di, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(di, nullptr);
}

// A virtual controller stands in for pad 0.
class XInputPad : public ::testing::Test {
protected:
    void SetUp() override
    {
        XINPUT_STATE s;
        // Starts the controller subsystem, so the virtual device below is seen.
        if (XInputGetState(0, &s) == ERROR_SUCCESS)
            GTEST_SKIP() << "a real game controller is attached";
        // Attaches a game controller with every controller axis and button and no hats. m_index is
        // its device index, and -1 means nothing is attached.
        m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(m_index, 0) << SDL_GetError();
        m_joystick = SDL_JoystickOpen(m_index);
        ASSERT_NE(m_joystick, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        // Closes before detaching. Both steps are guarded because SetUp may have skipped or
        // stopped early.
        if (m_joystick)
            SDL_JoystickClose(m_joystick);
        if (m_index >= 0)
            SDL_JoystickDetachVirtual(m_index);
    }

    // Passes the controller enum straight through as the virtual joystick's axis or button index.
    void SetAxis(SDL_GameControllerAxis axis, Sint16 value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
    void SetButton(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(m_joystick, b, down); }

    XINPUT_GAMEPAD Read()
    {
        XINPUT_STATE s = {};
        EXPECT_EQ(XInputGetState(0, &s), DWORD(ERROR_SUCCESS));
        // Always reads pad 0, the slot the virtual controller takes.
        return s.Gamepad;
    }

    int m_index = -1;
    SDL_Joystick* m_joystick = nullptr;
};

TEST_F(XInputPad, SticksUseXInputRangesWithUpPositive)
{
    struct Case {
        Sint16 sdlX, sdlY;
        SHORT x, y;
    };
    // SDL's Y axis grows downward and XInput's grows upward, so Y is negated and X passes through.
    // Negating -32768 would overflow a SHORT, so it clamps to 32767. 32767 becomes -32767, and
    // 2000 becomes -2000.
    const Case cases[] = {{0, 0, 0, 0}, {32767, -32768, 32767, 32767}, {-32768, 32767, -32768, -32767},
                          {1000, 2000, 1000, -2000}};
    for (const Case& c : cases) {
        SetAxis(SDL_CONTROLLER_AXIS_LEFTX, c.sdlX);
        SetAxis(SDL_CONTROLLER_AXIS_LEFTY, c.sdlY);
        SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, c.sdlX);
        SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, c.sdlY);
        XINPUT_GAMEPAD g = Read();
        EXPECT_EQ(g.sThumbLX, c.x) << c.sdlX;
        EXPECT_EQ(g.sThumbLY, c.y) << c.sdlY;
        EXPECT_EQ(g.sThumbRX, c.x) << c.sdlX;
        EXPECT_EQ(g.sThumbRY, c.y) << c.sdlY;
    }
}

TEST_F(XInputPad, TriggersRunFromZeroTo255)
{
    // A controller trigger spans the whole raw axis: -32768 is released, 32767
    // is full; in between, XInput's byte is the controller value scaled.
    SDL_GameController* controller = SDL_GameControllerOpen(m_index);
    ASSERT_NE(controller, nullptr);
    const Sint16 raw[] = {-32768, 32767, 0, -20000};
    for (Sint16 r : raw) {
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, r);
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, r);
        XINPUT_GAMEPAD g = Read();
        int value = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        // The expected value is built from what SDL's controller layer reports, not from the raw
        // value, so SDL's own trigger scaling does not matter. For example, a controller value of
        // 16384 gives 16384 * 255 / 32767 ≈ 127.50; adding 0.5 gives 128.00, which truncates to
        // 128.
        int expected = int(value * 255.0 / 32767.0 + 0.5);
        if (r == -32768) {
            EXPECT_EQ(expected, 0);
        }
        if (r == 32767) {
            EXPECT_EQ(expected, 255);
        }
        EXPECT_EQ(g.bLeftTrigger, expected) << "controller value " << value;
        EXPECT_EQ(g.bRightTrigger, expected) << "controller value " << value;
    }
    // This separate controller handle is closed here; the fixture closes only its joystick.
    SDL_GameControllerClose(controller);
}

TEST_F(XInputPad, ButtonsSetTheirXInputBits)
{
    struct Case {
        SDL_GameControllerButton button;
        WORD bit;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},        {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},            {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},            {SDL_CONTROLLER_BUTTON_Y, 0x8000},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0x0000},
    };
    // Each button is released before the next is pressed, so each read must show exactly one bit.
    for (const Case& c : cases) {
        SetButton(c.button, true);
        // GUIDE has no XInput bit, so pressing it must leave wButtons at zero.
        EXPECT_EQ(Read().wButtons, c.bit) << SDL_GameControllerGetStringForButton(c.button);
        SetButton(c.button, false);
    }
    // After every release, no bit may remain set.
    EXPECT_EQ(Read().wButtons, 0);
}

TEST_F(XInputPad, ReadsWhileNoWindowHasTheFocus)
{
    // A window exists and does not have the keyboard focus.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The hidden window never takes the keyboard focus, which the next check confirms. XInput must
    // still report the pad without focus.
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GetKeyboardFocus(), nullptr);
    SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
    SetButton(SDL_CONTROLLER_BUTTON_A, true);
    XINPUT_GAMEPAD g = Read();
    EXPECT_EQ(g.sThumbLX, 20000);
    EXPECT_EQ(g.wButtons, XINPUT_GAMEPAD_A);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(XInputPad, UnpluggingReportsNotConnected)
{
    // A null state pointer is rejected before any pad lookup.
    ASSERT_EQ(XInputGetState(0, nullptr), DWORD(ERROR_BAD_ARGUMENTS));
    XINPUT_STATE s;
    EXPECT_EQ(XInputGetState(0, &s), DWORD(ERROR_SUCCESS));
    // Only one virtual controller exists, so pad 1 is not connected.
    EXPECT_EQ(XInputGetState(1, &s), DWORD(ERROR_DEVICE_NOT_CONNECTED));

    SDL_JoystickClose(m_joystick);
    // Clearing the handle and the index keeps TearDown from closing and detaching a second time.
    m_joystick = nullptr;
    SDL_JoystickDetachVirtual(m_index);
    m_index = -1;
    // Once the device is detached, pad 0 reports not connected.
    EXPECT_EQ(XInputGetState(0, &s), DWORD(ERROR_DEVICE_NOT_CONNECTED));
}

} // namespace
