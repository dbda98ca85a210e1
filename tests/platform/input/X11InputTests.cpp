// Real X11 input through the window layer: a window made with the Win32
// calls, focused and typed at with xdotool, read by foreground devices.
// Runs on a display of its own, so no other test can take the focus.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <windows.h>
#include <dinput.h>

#include "KeyboardAndMouse.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "win32/WindowHost.h"

namespace {

LRESULT CALLBACK TestWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool Xdotool(const std::string& args)
{
    return std::system(("xdotool " + args).c_str()) == 0;
}

// Pumps the window layer until `done` holds; X delivers asynchronously. The
// limit only ends a wait for an event that never comes.
template <typename Done>
bool PumpUntil(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
        PumpMessages();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > limit)
            return false;
        SDL_Delay(1);
    }
}

// SDL keeps one state of the mouse buttons for the whole process, and ignores
// a press of a button it holds down already. A release that comes when no
// window of ours takes it (after the window is gone) never reaches it, so a
// button pressed in a test is released, and the release seen, before the
// test's window goes.
class HeldButton {
public:
    explicit HeldButton(int xButton, Uint32 sdlMask) : m_xButton(xButton), m_sdlMask(sdlMask) {}
    bool Press()
    {
        m_pressed = true;
        return Xdotool("mousedown " + std::to_string(m_xButton));
    }
    ~HeldButton()
    {
        if (!m_pressed)
            return;
        EXPECT_TRUE(Xdotool("mouseup " + std::to_string(m_xButton)));
        EXPECT_TRUE(PumpUntil([this] { return !(SDL_GetMouseState(nullptr, nullptr) & m_sdlMask); }))
            << "the release of button " << m_xButton << " never arrived";
    }

private:
    int m_xButton;
    Uint32 m_sdlMask;
    bool m_pressed = false;
};

class X11Input : public ::testing::Test, protected KeyboardAndMouse {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !platform::HasDisplay())
            GTEST_SKIP() << "no X display";

        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = TestWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"InputTestWindow";
        RegisterClassExW(&wc);
        m_hwnd = CreateWindowExW(0, L"InputTestWindow", L"", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, 0, 0,
                                 wc.hInstance, nullptr);
        ASSERT_NE(m_hwnd, 0);
        ShowWindow(m_hwnd, SW_SHOWNORMAL);
        PumpMessages();

        platform::WindowSurface surface;
        ASSERT_TRUE(platform::GetWindowSurface(m_hwnd, &surface));
        ASSERT_NE(surface.sdlWindow, nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(surface.sdlWindow, &info)) << SDL_GetError();
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        m_xid = std::to_string(static_cast<unsigned long>(info.info.x11.window));

        ASSERT_NO_FATAL_FAILURE(CreateKeyboardAndMouse());
        ASSERT_EQ(m_keyboard->SetCooperativeLevel(m_hwnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(m_mouse->SetCooperativeLevel(m_hwnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    }

    void TearDown() override
    {
        ReleaseKeyboardAndMouse();
        if (m_hwnd)
            DestroyWindow(m_hwnd);
    }

    void Focus()
    {
        ASSERT_TRUE(Xdotool("windowfocus --sync " + m_xid));
        // Focus arrives as an event; wait until the window layer has seen it.
        ASSERT_TRUE(PumpUntil([this] { return GetForegroundWindow() == m_hwnd; }));
    }

    // Pumps until the key byte reads as wanted.
    BYTE WaitForKey(int dik, BYTE wanted)
    {
        BYTE keys[256] = {};
        PumpUntil([&] { return m_keyboard->GetDeviceState(sizeof(keys), keys) == DI_OK && keys[dik] == wanted; });
        return keys[dik];
    }

    HWND m_hwnd = 0;
    std::string m_xid;
};

TEST_F(X11Input, TypedKeysReachTheForegroundKeyboard)
{
    Focus();
    ASSERT_EQ(m_keyboard->Acquire(), DI_OK);

    ASSERT_TRUE(Xdotool("keydown Up"));
    EXPECT_EQ(WaitForKey(DIK_UP, 0x80), 0x80);
    ASSERT_TRUE(Xdotool("keyup Up"));
    EXPECT_EQ(WaitForKey(DIK_UP, 0), 0);

    ASSERT_TRUE(Xdotool("keydown Escape"));
    EXPECT_EQ(WaitForKey(DIK_ESCAPE, 0x80), 0x80);
    ASSERT_TRUE(Xdotool("keyup Escape"));
    EXPECT_EQ(WaitForKey(DIK_ESCAPE, 0), 0);

    // A whole tap before the next read, as in a slow frame: the read still
    // sees it down, the one after sees it up.
    ASSERT_TRUE(Xdotool("key --delay 0 Down"));
    EXPECT_EQ(WaitForKey(DIK_DOWN, 0x80), 0x80);
    EXPECT_EQ(WaitForKey(DIK_DOWN, 0), 0);
}

TEST_F(X11Input, RealButtonsAndWheelArriveInDirectInputTerms)
{
    Focus();
    ASSERT_TRUE(Xdotool("mousemove --window " + m_xid + " 100 100"));
    ASSERT_EQ(m_mouse->Acquire(), DI_OK);
    ASSERT_EQ(SDL_GetMouseState(nullptr, nullptr), 0u) << "a button is still down from before";

    HeldButton right(3, SDL_BUTTON_RMASK); // X's right button
    ASSERT_TRUE(right.Press());
    ASSERT_TRUE(Xdotool("click 4")); // one notch away from the user
    DIMOUSESTATE2 s = {};
    LONG wheel = 0;
    HRESULT read = DI_OK;
    PumpUntil([&] {
        read = m_mouse->GetDeviceState(sizeof(s), &s);
        wheel += s.lZ;
        return read != DI_OK || (s.rgbButtons[1] && wheel >= 120);
    });
    ASSERT_EQ(read, DI_OK);
    EXPECT_EQ(s.rgbButtons[0], 0);
    EXPECT_EQ(s.rgbButtons[1], 0x80);
    EXPECT_EQ(s.rgbButtons[2], 0);
    EXPECT_EQ(wheel, 120);
}

TEST_F(X11Input, LosingFocusLosesTheDevices)
{
    Focus();
    ASSERT_EQ(m_keyboard->Acquire(), DI_OK);

    // Focus moves to the root window: the X server's own.
    ASSERT_TRUE(Xdotool("windowfocus --sync $(xdotool search --maxdepth 0 '.*' | head -n 1)"));
    ASSERT_TRUE(PumpUntil([this] { return GetForegroundWindow() != m_hwnd; }));

    BYTE keys[256];
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(m_keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
}

} // namespace
