/*
 * Drives the Input module through the fake devices. SetUp resets World and calls Initialize. Each
 * test then writes key bytes, mouse state or pad state into World, calls Update with kDeltaT and
 * checks the results through IsHeld, WasJustPressed, GetHoldDuration, GetAnalog and
 * GetAnalogScaled. TearDown calls Shutdown, so every test starts from newly created devices.
 * Between them the tests pin down device setup, hold timing, stick dead bands, trigger and button
 * mapping, mouse scaling, focus loss, failed reads and the full scan-code table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FakeDevices.h"
#include "engine/framework/Input.h"

namespace {

using namespace Input;

// 0.25 is a power of two, so multiples such as 0.5 come out exactly and EXPECT_EQ can be used on
// hold durations.
constexpr float kDeltaT = 0.25f; // exact in binary, so hold sums compare exactly

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // World must be reset before Initialize, because Initialize reads createFails and writes
        // into the device records.
        fake::Reset();
        Initialize();
    }
    void TearDown() override { Shutdown(); }

    fake::World& World() { return fake::GetWorld(); }
    // A key byte counts as down only when its top bit is set, as the last test checks.
    void PressKey(BYTE scanCode) { World().keys[scanCode] = 0x80; }
    void ReleaseKey(BYTE scanCode) { World().keys[scanCode] = 0; }
};

TEST_F(InputTest, InitializeBindsBothDevicesToTheMainWindow)
{
    const fake::World& w = World();
#if __has_include("demo/DemoTimeline.h")
    // The timeline count is checked only when the demo header is present in the build.
    EXPECT_EQ(w.timelineInits, 1);
#endif

    EXPECT_TRUE(w.keyboard.created);
    EXPECT_EQ(w.keyboard.format, &c_dfDIKeyboard);
    EXPECT_EQ(w.keyboard.cooperativeWindow, fake::kMainWindow);
    EXPECT_EQ(w.keyboard.cooperativeFlags, DWORD(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
    EXPECT_EQ(w.keyboard.bufferSize, 10u);

    EXPECT_TRUE(w.mouseDevice.created);
    EXPECT_EQ(w.mouseDevice.format, &c_dfDIMouse2);
    EXPECT_EQ(w.mouseDevice.cooperativeWindow, fake::kMainWindow);
    EXPECT_EQ(w.mouseDevice.cooperativeFlags, DWORD(DISCL_EXCLUSIVE | DISCL_FOREGROUND));
}

TEST_F(InputTest, ShutdownUnacquiresAndReleasesEverything)
{
    // The keyboard is acquired by Update, not by Initialize, so one frame runs before the check.
    Update(kDeltaT);
    ASSERT_TRUE(World().keyboard.acquired);
    // Shutdown runs here and again in TearDown, so it must cope with being called after everything
    // has already been released.
    Shutdown();
    EXPECT_FALSE(World().keyboard.acquired);
    EXPECT_FALSE(World().mouseDevice.acquired);
    EXPECT_EQ(World().keyboard.refs, 0);
    EXPECT_EQ(World().mouseDevice.refs, 0);
    EXPECT_EQ(World().directInputRefs, 0);
}

TEST_F(InputTest, HoldDurationCountsFramesAfterThePressAndSurvivesRelease)
{
    PressKey(DIK_SPACE);
    // The hold duration is 0 on the press frame and grows by kDeltaT each later frame: 0, 0.25,
    // then 0.5. After release it keeps 0.5, and a new press starts again from 0.
    const float expectedHold[] = {0.0f, kDeltaT, 2 * kDeltaT};
    for (int frame = 0; frame < 3; ++frame) {
        Update(kDeltaT);
        EXPECT_TRUE(IsHeld(KeySpace));
        EXPECT_EQ(WasJustPressed(KeySpace), frame == 0) << "frame " << frame;
        EXPECT_EQ(GetHoldDuration(KeySpace), expectedHold[frame]) << "frame " << frame;
    }

    ReleaseKey(DIK_SPACE);
    Update(kDeltaT);
    EXPECT_FALSE(IsHeld(KeySpace));
    EXPECT_FALSE(WasJustPressed(KeySpace));
    EXPECT_EQ(GetHoldDuration(KeySpace), 2 * kDeltaT);

    PressKey(DIK_SPACE);
    Update(kDeltaT);
    EXPECT_TRUE(WasJustPressed(KeySpace));
    EXPECT_EQ(GetHoldDuration(KeySpace), 0.0f);
}

struct StickCase {
    // A pointer to a member picks which thumb axis of the pad a case writes.
    SHORT XINPUT_GAMEPAD::*axis;
    AnalogInput input;
    int value;
    float expected;
};

TEST_F(InputTest, SticksHaveDeadBandsAndFullRange)
{
    // The left band ends at 7849: 7849 reads 0, and 7850 reads (7850 - 7849) / (32767 - 7849),
    // which is 1 / 24918. Negative values divide by 32768 minus the band, so -32768 reaches
    // exactly -1. The right band ends at 8689, so 7900 is still zero on the right stick.
    const StickCase cases[] = {
        {&XINPUT_GAMEPAD::sThumbLX, PadLeftStickX, 7848, 0.0f},
        {&XINPUT_GAMEPAD::sThumbLX, PadLeftStickX, -7848, 0.0f},
        {&XINPUT_GAMEPAD::sThumbLX, PadLeftStickX, 7849, 0.0f},
        {&XINPUT_GAMEPAD::sThumbLX, PadLeftStickX, -7849, 0.0f},
        {&XINPUT_GAMEPAD::sThumbLX, PadLeftStickX, 32767, 1.0f},
        {&XINPUT_GAMEPAD::sThumbLX, PadLeftStickX, -32768, -1.0f},
        {&XINPUT_GAMEPAD::sThumbLX, PadLeftStickX, 7850, 1.0f / (32767 - 7849)},
        {&XINPUT_GAMEPAD::sThumbLY, PadLeftStickY, 32767, 1.0f},
        {&XINPUT_GAMEPAD::sThumbLY, PadLeftStickY, -32768, -1.0f},
        {&XINPUT_GAMEPAD::sThumbLY, PadLeftStickY, 8000, 0.0f + (8000 - 7849) / float(32767 - 7849)},
        {&XINPUT_GAMEPAD::sThumbRX, PadRightStickX, 8689, 0.0f},
        {&XINPUT_GAMEPAD::sThumbRX, PadRightStickX, 8690, 1.0f / (32767 - 8689)},
        {&XINPUT_GAMEPAD::sThumbRX, PadRightStickX, -8690, -1.0f / (32768 - 8689)},
        {&XINPUT_GAMEPAD::sThumbRX, PadRightStickX, 7900, 0.0f}, // inside the right band, outside the left
        {&XINPUT_GAMEPAD::sThumbRY, PadRightStickY, 32767, 1.0f},
        {&XINPUT_GAMEPAD::sThumbRY, PadRightStickY, -32768, -1.0f},
    };
    World().padConnected = true;
    for (const StickCase& c : cases) {
        // The pad is cleared for each case, so only one axis is non-zero and every other analog
        // must read 0.
        World().pad = {};
        World().pad.*c.axis = SHORT(c.value);
        Update(kDeltaT);
        EXPECT_FLOAT_EQ(GetAnalog(c.input), c.expected) << "value " << c.value << " on analog " << c.input;
        // The scaled value is the plain value times the frame time.
        EXPECT_FLOAT_EQ(GetAnalogScaled(c.input), c.expected * kDeltaT);
        for (int other = 0; other < AnalogInputCount; ++other) {
            if (other != c.input) {
                EXPECT_EQ(GetAnalog(AnalogInput(other)), 0.0f) << "analog " << other;
            }
        }
    }
}

TEST_F(InputTest, TriggersScaleTheirByteToOne)
{
    World().padConnected = true;
    World().pad.bLeftTrigger = 255;
    World().pad.bRightTrigger = 51;
    Update(kDeltaT);
    EXPECT_FLOAT_EQ(GetAnalog(PadLeftTrigger), 1.0f);
    // A trigger reads its byte over 255, so 51 gives 0.2.
    EXPECT_FLOAT_EQ(GetAnalog(PadRightTrigger), 51.0f / 255.0f);
}

TEST_F(InputTest, PadButtonsFollowTheirBitsAndSkipTheTwoUnusedOnes)
{
    // The fourteen bits map in order to consecutive inputs from PadDpadUp. For example, b = 10
    // (0x1000) must set PadDpadUp + 10. The two bits missing from the list are the ones set by
    // 0x0C00 below.
    const WORD bits[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                         0x0080, 0x0100, 0x0200, 0x1000, 0x2000, 0x4000, 0x8000};
    World().padConnected = true;
    for (int b = 0; b < 14; ++b) {
        World().pad.wButtons = bits[b];
        Update(kDeltaT);
        for (int i = 0; i < DigitalInputCount; ++i)
            EXPECT_EQ(IsHeld(DigitalInput(i)), i == PadDpadUp + b) << "bit " << bits[b] << " input " << i;
    }

    // Both skipped bits set together must leave every input up.
    World().pad.wButtons = 0x0C00;
    Update(kDeltaT);
    for (int i = 0; i < DigitalInputCount; ++i)
        EXPECT_FALSE(IsHeld(DigitalInput(i))) << "input " << i;
}

TEST_F(InputTest, UnpluggedPadReadsAsUpAndCentred)
{
    World().padConnected = true;
    // The aggregate fills wButtons, both triggers, then the four thumb axes, each at full
    // deflection.
    World().pad = {XINPUT_GAMEPAD_A, 255, 255, 32767, 32767, 32767, 32767};
    Update(kDeltaT);
    ASSERT_TRUE(IsHeld(PadA));

    // Once the pad is unplugged, the last good pad state must not be kept.
    World().padConnected = false;
    Update(kDeltaT);
    EXPECT_FALSE(IsHeld(PadA));
    for (int a = PadLeftTrigger; a <= PadRightStickY; ++a)
        EXPECT_EQ(GetAnalog(AnalogInput(a)), 0.0f) << "analog " << a;
}

TEST_F(InputTest, MouseMotionButtonsAndWheel)
{
    struct WheelCase {
        LONG z;
        float expected;
    };
    // Only the sign of the wheel counts. 1, 120 and 360 all read 1, negatives read -1 and 0 reads
    // 0.
    const WheelCase wheel[] = {{120, 1.0f}, {1, 1.0f}, {-120, -1.0f}, {-1, -1.0f}, {0, 0.0f}, {360, 1.0f}};
    for (const WheelCase& c : wheel) {
        World().mouse.lZ = c.z;
        Update(kDeltaT);
        EXPECT_EQ(GetAnalog(MouseWheel), c.expected) << "wheel " << c.z;
    }

    // This sets lX = 100 and lY = 50. Each count is worth 0.0018, so X reads 0.18 and the positive
    // Y reads -0.09.
    World().mouse = {100, 50, 0, {}};
    Update(kDeltaT);
    EXPECT_FLOAT_EQ(GetAnalog(MouseX), 0.18f);
    EXPECT_FLOAT_EQ(GetAnalog(MouseY), -0.09f); // screen-down is negative
    EXPECT_FLOAT_EQ(GetAnalogScaled(MouseX), 0.18f * kDeltaT);

    for (int b = 0; b < 8; ++b) {
        World().mouse = {};
        // Button byte b must hold only MouseButton0 + b.
        World().mouse.rgbButtons[b] = 0x80;
        Update(kDeltaT);
        for (int m = MouseButton0; m <= MouseButton7; ++m)
            EXPECT_EQ(IsHeld(DigitalInput(m)), m == MouseButton0 + b) << "button byte " << b;
    }
}

TEST_F(InputTest, LosingTheForegroundClearsKeysAndMouse)
{
    // The window is tested hidden and also left visible behind another window. Both cases must
    // drop the keys, the mouse buttons and all mouse motion.
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "window hidden" : "other window in front");
        PressKey(DIK_W);
        World().mouse = {40, 40, 120, {0x80}};
        Update(kDeltaT);
        ASSERT_TRUE(IsHeld(KeyW));
        ASSERT_TRUE(IsHeld(MouseButton0));

        if (hide)
            World().visible = false;
        else
            World().foreground = fake::kOtherWindow;
        Update(kDeltaT);
        EXPECT_FALSE(IsHeld(KeyW));
        EXPECT_FALSE(IsHeld(MouseButton0));
        EXPECT_EQ(GetAnalog(MouseX), 0.0f);
        EXPECT_EQ(GetAnalog(MouseY), 0.0f);
        EXPECT_EQ(GetAnalog(MouseWheel), 0.0f);

        World().visible = true;
        World().foreground = fake::kMainWindow;
        Update(kDeltaT);
        // A key still down when focus returns must count as a new press, with its hold timer back
        // at 0.
        EXPECT_TRUE(WasJustPressed(KeyW)) << "the held key comes back as a new press";
        EXPECT_EQ(GetHoldDuration(KeyW), 0.0f);
        // Releasing the key here lets the next loop pass start from a clean state.
        World().keys[DIK_W] = 0;
        Update(kDeltaT);
    }
}

TEST_F(InputTest, PadStillReadsWithoutTheForeground)
{
    // The pad does not depend on the window, so it still reads while another window is in front.
    World().foreground = fake::kOtherWindow;
    World().padConnected = true;
    World().pad.wButtons = XINPUT_GAMEPAD_START;
    Update(kDeltaT);
    EXPECT_TRUE(IsHeld(PadStart));
}

// A read that fails must not replay the last good one: the device buffer
// would otherwise still hold the old keys and motion.
TEST_F(InputTest, FailedReadsLeaveNoStuckKeysOrRepeatedMotion)
{
    for (bool acquireFails : {false, true}) {
        SCOPED_TRACE(acquireFails ? "acquire fails" : "read fails");
        PressKey(DIK_A);
        World().mouse = {25, -25, 120, {0x80, 0x80}};
        Update(kDeltaT);
        ASSERT_TRUE(IsHeld(KeyA));
        ASSERT_NE(GetAnalog(MouseX), 0.0f);

        for (fake::DeviceRecord* d : {&World().keyboard, &World().mouseDevice}) {
            // Clearing acquired makes Input reacquire. acquireFails keeps that Acquire failing,
            // while readFails lets Acquire succeed but fails the read. In both cases the buffer
            // would still hold the old keys and motion.
            d->acquired = false; // the device lost its input
            (acquireFails ? d->acquireFails : d->readFails) = true;
        }
        // Two frames are checked, so the old input must not return on a later failing frame
        // either.
        for (int frame = 0; frame < 2; ++frame) {
            Update(kDeltaT);
            EXPECT_FALSE(IsHeld(KeyA));
            EXPECT_FALSE(IsHeld(MouseButton0));
            EXPECT_FALSE(IsHeld(MouseButton1));
            EXPECT_EQ(GetAnalog(MouseX), 0.0f);
            EXPECT_EQ(GetAnalog(MouseY), 0.0f);
            EXPECT_EQ(GetAnalog(MouseWheel), 0.0f);
        }

        for (fake::DeviceRecord* d : {&World().keyboard, &World().mouseDevice})
            d->acquireFails = d->readFails = false;
        Update(kDeltaT);
        // Once reads work again, the held A counts as a new press and the motion reads 25 counts
        // times 0.0018.
        EXPECT_TRUE(WasJustPressed(KeyA));
        EXPECT_FLOAT_EQ(GetAnalog(MouseX), 25 * 0.0018f);
        ReleaseKey(DIK_A);
        World().mouse = {};
        Update(kDeltaT);
    }
}

// With DirectInput creation failing, Initialize has no devices. Update must then read neither keys
// nor motion, and Shutdown must still return.
TEST(InputWithoutDevices, UpdateReadsNothingWhenDirectInputIsMissing)
{
    fake::Reset();
    fake::GetWorld().createFails = true;
    Initialize();
    fake::GetWorld().keys[DIK_ESCAPE] = 0x80;
    fake::GetWorld().mouse.lX = 10;
    Update(kDeltaT);
    EXPECT_FALSE(IsHeld(KeyEscape));
    EXPECT_EQ(GetAnalog(MouseX), 0.0f);
    Shutdown();
}

struct KeyCode {
    DigitalInput key;
    int scanCode;
};

// Written out from the key list rather than derived from it.
const KeyCode kKeyCodes[] = {
    {KeyEscape, 0x01}, {Key1, 0x02}, {Key2, 0x03}, {Key3, 0x04}, {Key4, 0x05}, {Key5, 0x06}, {Key6, 0x07},
    {Key7, 0x08}, {Key8, 0x09}, {Key9, 0x0A}, {Key0, 0x0B}, {KeyMinus, 0x0C}, {KeyEquals, 0x0D},
    {KeyBackspace, 0x0E}, {KeyTab, 0x0F}, {KeyQ, 0x10}, {KeyW, 0x11}, {KeyE, 0x12}, {KeyR, 0x13}, {KeyT, 0x14},
    {KeyY, 0x15}, {KeyU, 0x16}, {KeyI, 0x17}, {KeyO, 0x18}, {KeyP, 0x19}, {KeyLeftBracket, 0x1A},
    {KeyRightBracket, 0x1B}, {KeyReturn, 0x1C}, {KeyLeftControl, 0x1D}, {KeyA, 0x1E}, {KeyS, 0x1F},
    {KeyD, 0x20}, {KeyF, 0x21}, {KeyG, 0x22}, {KeyH, 0x23}, {KeyJ, 0x24}, {KeyK, 0x25}, {KeyL, 0x26},
    {KeySemicolon, 0x27}, {KeyApostrophe, 0x28}, {KeyGrave, 0x29}, {KeyLeftShift, 0x2A}, {KeyBackslash, 0x2B},
    {KeyZ, 0x2C}, {KeyX, 0x2D}, {KeyC, 0x2E}, {KeyV, 0x2F}, {KeyB, 0x30}, {KeyN, 0x31}, {KeyM, 0x32},
    {KeyComma, 0x33}, {KeyPeriod, 0x34}, {KeySlash, 0x35}, {KeyRightShift, 0x36}, {KeyNumpadMultiply, 0x37},
    {KeyLeftAlt, 0x38}, {KeySpace, 0x39}, {KeyCapsLock, 0x3A}, {KeyF1, 0x3B}, {KeyF2, 0x3C}, {KeyF3, 0x3D},
    {KeyF4, 0x3E}, {KeyF5, 0x3F}, {KeyF6, 0x40}, {KeyF7, 0x41}, {KeyF8, 0x42}, {KeyF9, 0x43}, {KeyF10, 0x44},
    {KeyNumLock, 0x45}, {KeyScrollLock, 0x46}, {KeyNumpad7, 0x47}, {KeyNumpad8, 0x48}, {KeyNumpad9, 0x49},
    {KeyNumpadMinus, 0x4A}, {KeyNumpad4, 0x4B}, {KeyNumpad5, 0x4C}, {KeyNumpad6, 0x4D}, {KeyNumpadPlus, 0x4E},
    {KeyNumpad1, 0x4F}, {KeyNumpad2, 0x50}, {KeyNumpad3, 0x51}, {KeyNumpad0, 0x52}, {KeyNumpadDecimal, 0x53},
    {KeyF11, 0x57}, {KeyF12, 0x58}, {KeyNumpadEnter, 0x9C}, {KeyRightControl, 0x9D}, {KeyNumpadDivide, 0xB5},
    {KeyPrintScreen, 0xB7}, {KeyRightAlt, 0xB8}, {KeyPause, 0xC5}, {KeyHome, 0xC7}, {KeyUp, 0xC8},
    {KeyPageUp, 0xC9}, {KeyLeft, 0xCB}, {KeyRight, 0xCD}, {KeyEnd, 0xCF}, {KeyDown, 0xD0}, {KeyPageDown, 0xD1},
    {KeyInsert, 0xD2}, {KeyDelete, 0xD3}, {KeyLeftWindows, 0xDB}, {KeyRightWindows, 0xDC}, {KeyApps, 0xDD},
};

TEST_F(InputTest, EveryKeyReadsItsOwnScanCodeOnly)
{
    // The table must list exactly PadDpadUp keys in enum order, so the keys take the values 0 up
    // to PadDpadUp - 1.
    ASSERT_EQ(std::size(kKeyCodes), size_t(PadDpadUp));
    for (size_t i = 0; i < std::size(kKeyCodes); ++i) {
        const KeyCode& kc = kKeyCodes[i];
        ASSERT_EQ(int(kc.key), int(i)) << "table order";
        // All keys are cleared for each entry, so exactly one scan code is down per frame and must
        // hold only its own input.
        std::memset(World().keys, 0, sizeof(World().keys));
        PressKey(BYTE(kc.scanCode));
        Update(kDeltaT);
        for (int k = 0; k < DigitalInputCount; ++k)
            EXPECT_EQ(IsHeld(DigitalInput(k)), k == kc.key) << "scan code " << kc.scanCode << " input " << k;
    }
}

TEST_F(InputTest, OnlyTheTopBitOfAKeyByteMeansDown)
{
    // 0x7F sets every bit but the top one and must read as up. 0x81 has the top bit and must read
    // as down.
    World().keys[DIK_E] = 0x7F;
    Update(kDeltaT);
    EXPECT_FALSE(IsHeld(KeyE));
    World().keys[DIK_E] = 0x81;
    Update(kDeltaT);
    EXPECT_TRUE(IsHeld(KeyE));
}

} // namespace
