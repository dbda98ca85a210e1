// Windows and the message queue. The same tests run twice: with
// --private-xvfb on an X server of their own (real SDL windows), and with
// DISPLAY unset (headless windows).
#include <windows.h>

#include "win32/WindowHost.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exercises the window layer through one class, registered in main, whose procedure logs every
// message it receives before passing it to DefWindowProc. Each WindowTest drains the queue and
// clears the log in SetUp, creates windows through Create and destroys them in TearDown, so the
// log holds only what the test caused. Pump dispatches queued messages, and tests then check the
// log for order, parameters and counts. The SDL-only tests, skipped without a display, drive
// windows through pushed SDL events or real xdotool key presses. main starts the private Xvfb,
// when asked, before any test runs.
constexpr int kDisplayWidth = 1920;
constexpr int kDisplayHeight = 1080;
const wchar_t kClassName[] = L"Win32Test";

// Set once in main from a non-empty DISPLAY. It decides whether windows are expected to own SDL
// windows and whether the SdlWindowTest cases skip.
bool g_expectDisplay = false;

// One call of the window procedure, including messages sent directly rather than queued, such as
// the WM_DESTROY from DestroyWindow.
struct Logged {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by every window of the class. SetUp clears it, and some tests clear it again to drop what
// earlier steps of the same test produced.
std::vector<Logged> g_log;

// Logging before DefWindowProc puts each message ahead of anything its default handling sends, so
// WM_CLOSE is logged before the WM_DESTROY it causes.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_log.push_back({hwnd, message, wParam, lParam});
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Copies the matching entries in arrival order, so the result is unaffected by messages logged
// later.
std::vector<Logged> LoggedOf(UINT message) {
    std::vector<Logged> found;
    for (const Logged& l : g_log) {
        if (l.message == message)
            found.push_back(l);
    }
    return found;
}

// Takes and dispatches every message for about the given time; returns the
// ones taken.
std::vector<MSG> Pump(int milliseconds = 0) {
    std::vector<MSG> taken;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The do-while always runs one pass, so Pump() with 0 takes everything already queued once.
    // When a longer time is given, the 1 ms delay between passes lets SDL and X events arrive.
    do {
        MSG msg{};
        // A null window and an empty range take messages for every window and for the thread,
        // WM_QUIT included.
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
            taken.push_back(msg);
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        SDL_Delay(1);
    } while (std::chrono::steady_clock::now() < end);
    return taken;
}

// Built the same way for the registration in main and for the duplicate-registration test, so both
// use the same class name.
WNDCLASSEXW TestClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    wc.hIconSm = wc.hIcon;
    return wc;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dispatching leftovers first lets their procedure calls land in the log before it is
        // cleared. The bare loop below then removes, without dispatching, anything that arrived
        // during Pump's final delay.
        Pump();
        // A quit left over from an earlier test would leak into this one.
        MSG msg{};
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        }
        g_log.clear();
    }

    void TearDown() override {
        // Windows the test already destroyed are passed again; DestroyWindow only returns FALSE
        // for them, as CloseDestroysThroughDefWindowProc checks.
        for (HWND w : m_windows)
            DestroyWindow(w);
        Pump();
        MSG msg{};
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        }
    }

    HWND Create(int width, int height) {
        RECT rect{0, 0, width, height};
        // AdjustWindowRect grows the requested client rectangle to the outer size for no style and
        // a menu, so the created window's client area comes out at width by height.
        EXPECT_TRUE(AdjustWindowRect(&rect, 0, TRUE));
        HWND hwnd = CreateWindowExW(0, kClassName, L"", WS_MAXIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT,
                                    rect.right - rect.left, rect.bottom - rect.top, 0, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        EXPECT_GT(hwnd, 0);
        m_windows.push_back(hwnd);
        return hwnd;
    }

    std::vector<HWND> m_windows;
};

TEST_F(WindowTest, ClassRegistersOnceAndNamesItsWindows) {
    const WNDCLASSEXW wc = TestClass();
    EXPECT_EQ(RegisterClassExW(&wc), 0) << "registered once already, in main";
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 10, 10, 0, nullptr, nullptr, nullptr), 0);
    // Class names compare without regard to case, as on Windows.
    HWND hwnd = CreateWindowExW(0, L"WIN32TEST", L"", 0, 0, 0, 10, 10, 0, nullptr, nullptr, nullptr);
    EXPECT_GT(hwnd, 0);
    DestroyWindow(hwnd);
    EXPECT_EQ(LoggedOf(WM_DESTROY).size(), 1u) << "the class's procedure serves the window";
}

TEST_F(WindowTest, DisplayModeFollowsTheEnvironment) {
    EXPECT_EQ(platform::HasDisplay(), g_expectDisplay);
    HWND hwnd = Create(640, 480);
    platform::WindowSurface surface;
    ASSERT_TRUE(platform::GetWindowSurface(hwnd, &surface));
    EXPECT_EQ(surface.sdlWindow != nullptr, g_expectDisplay);
    EXPECT_EQ(surface.clientWidth, 640u);
    EXPECT_EQ(surface.clientHeight, 480u);
    // hwnd + 1000 is not a window the test created, so the lookup fails and the call returns
    // false.
    EXPECT_FALSE(platform::GetWindowSurface(hwnd + 1000, &surface));
}

TEST_F(WindowTest, ClientSizeIsTheRequestedSize) {
    HWND hwnd = Create(kDisplayWidth, kDisplayHeight);
    RECT client{};
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right - client.left, kDisplayWidth);
    EXPECT_EQ(client.bottom - client.top, kDisplayHeight);
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST_F(WindowTest, PostedMessagesComeInOrderAndQuitOnlyWhenEmpty) {
    HWND hwnd = Create(320, 240);
    PostQuitMessage(3); // posted first, still taken last
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 11, 0));
    ASSERT_TRUE(PostMessageW(0, WM_USER + 2, 22, 0));
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 3, 33, 0));

    MSG peeked{};
    // The range WM_USER to WM_USER + 10 excludes WM_QUIT, so the first posted user message is the
    // first match even though the quit was posted earlier.
    ASSERT_TRUE(PeekMessageW(&peeked, 0, WM_USER, WM_USER + 10, PM_NOREMOVE));
    EXPECT_EQ(peeked.message, UINT(WM_USER + 1)) << "PM_NOREMOVE leaves the message queued";

    std::vector<UINT> order;
    MSG msg{};
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.hwnd, 0);
            EXPECT_EQ(msg.wParam, 3u);
            break;
        }
        if (msg.message >= WM_USER) {
            // Each user message carries 11 times its offset (e.g. WM_USER + 2 carries 22), so a
            // mismatch shows a message paired with the wrong parameters.
            EXPECT_EQ(msg.wParam, WPARAM(11 * (msg.message - WM_USER)));
        }
    }
    // Only user messages and WM_QUIT are compared; any other message taken in the loop is ignored.
    std::vector<UINT> userAndQuit;
    for (UINT m : order) {
        if (m >= WM_USER || m == WM_QUIT)
            userAndQuit.push_back(m);
    }
    EXPECT_EQ(userAndQuit, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_QUIT}));
    EXPECT_FALSE(PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT is taken once";
}

TEST_F(WindowTest, QuitWaitsForMessagesOutsideAWindowFilter) {
    HWND hwnd = Create(320, 240);
    PostMessageW(hwnd, WM_USER, 0, 0);
    PostQuitMessage(0);
    MSG msg{};
    // A peek restricted to one window never sees WM_QUIT.
    ASSERT_TRUE(PeekMessageW(&msg, hwnd, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT);
    bool sawQuit = false;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE))
        sawQuit = sawQuit || msg.message == WM_QUIT;
    EXPECT_TRUE(sawQuit);
}

TEST_F(WindowTest, CloseDestroysThroughDefWindowProc) {
    HWND hwnd = Create(320, 240);
    // The user message is queued behind WM_CLOSE, so it is still waiting when the default handling
    // of WM_CLOSE destroys the window.
    ASSERT_TRUE(PostMessageW(hwnd, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 5, 0, 0));
    Pump();
    std::vector<UINT> seen;
    for (const Logged& l : g_log) {
        if (l.hwnd == hwnd && (l.message == WM_CLOSE || l.message == WM_DESTROY || l.message == WM_USER + 5))
            seen.push_back(l.message);
    }
    // Messages still queued for a destroyed window are dropped.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    RECT rect{};
    EXPECT_FALSE(GetClientRect(hwnd, &rect));
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST_F(WindowTest, DestroyWindowSendsDestroyBeforeReturning) {
    HWND hwnd = Create(320, 240);
    ASSERT_TRUE(DestroyWindow(hwnd));
    ASSERT_EQ(LoggedOf(WM_DESTROY).size(), 1u);
    EXPECT_EQ(LoggedOf(WM_DESTROY)[0].hwnd, hwnd);
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST_F(WindowTest, DefWindowProcIgnoresSystemKeys) {
    HWND hwnd = Create(320, 240);
    // The start-up key sequence: only the default procedure sees it.
    PostMessageW(hwnd, WM_SYSKEYDOWN, VK_MENU, 1);
    PostMessageW(hwnd, WM_KEYDOWN, 0x33, 0);
    PostMessageW(hwnd, WM_KEYUP, 0x33, 0);
    PostMessageW(hwnd, WM_SYSKEYUP, VK_MENU, 0);
    Pump();
    EXPECT_EQ(LoggedOf(WM_SYSKEYDOWN).size(), 1u);
    EXPECT_EQ(LoggedOf(WM_SYSKEYUP).size(), 1u);
    EXPECT_TRUE(LoggedOf(WM_DESTROY).empty());
    RECT rect{};
    EXPECT_TRUE(GetClientRect(hwnd, &rect));
}

// The parameter is the starting client size, one equal to the display and one smaller. WM_SIZE is
// therefore checked both when maximising keeps the size and when it grows it.
class MaximizeTest : public WindowTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(MaximizeTest, ShowMaximizedSendsSizeOfTheDisplay) {
    HWND hwnd = Create(GetParam().first, GetParam().second);
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWMAXIMIZED)) << "was hidden before";
    // Delivered inside ShowWindow, before any message is pumped.
    auto sizes = LoggedOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].hwnd, hwnd);
    EXPECT_EQ(sizes[0].wParam, WPARAM(SIZE_MAXIMIZED));
    // WM_SIZE packs the client width in the low word of lParam and the height in the high word:
    // 1920 and 1080 here.
    EXPECT_EQ(LOWORD(sizes[0].lParam), kDisplayWidth);
    EXPECT_EQ(HIWORD(sizes[0].lParam), kDisplayHeight);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    RECT client{};
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, kDisplayWidth);
    EXPECT_EQ(client.bottom, kDisplayHeight);

    // Whatever the X server reports afterwards agrees with it.
    Pump(100);
    EXPECT_EQ(LoggedOf(WM_SIZE).size(), 1u);
    platform::WindowSurface surface;
    ASSERT_TRUE(platform::GetWindowSurface(hwnd, &surface));
    EXPECT_EQ(surface.clientWidth, uint32_t(kDisplayWidth));
    if (surface.sdlWindow) {
        int w = 0, h = 0;
        SDL_GetWindowSize(surface.sdlWindow, &w, &h);
        EXPECT_EQ(w, kDisplayWidth);
        EXPECT_EQ(h, kDisplayHeight);
    }
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOWMAXIMIZED)) << "was visible before";
    EXPECT_EQ(LoggedOf(WM_SIZE).size(), 1u) << "no change, no WM_SIZE";

    // Restoring sends a second WM_SIZE with the start size, e.g. 800 by 600 for the smaller case.
    ShowWindow(hwnd, SW_RESTORE);
    sizes = LoggedOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1].wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes[1].lParam), GetParam().first);
    EXPECT_EQ(HIWORD(sizes[1].lParam), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(StartSizes, MaximizeTest,
                         ::testing::Values(std::pair{kDisplayWidth, kDisplayHeight}, std::pair{800, 600}));

TEST_F(WindowTest, ShownWindowIsForeground) {
    HWND first = Create(320, 240);
    HWND second = Create(320, 240);
    EXPECT_EQ(GetForegroundWindow(), 0);
    ShowWindow(first, SW_SHOWMAXIMIZED);
    EXPECT_EQ(GetForegroundWindow(), first);
    ShowWindow(second, SW_SHOW);
    EXPECT_EQ(GetForegroundWindow(), second);
    DestroyWindow(second);
    EXPECT_NE(GetForegroundWindow(), second);
}

// ---------------------------------------------------------------- SDL only

class SdlWindowTest : public WindowTest {
protected:
    // Skips before the base SetUp runs, so a headless run touches no queue for these tests.
    void SetUp() override {
        if (!g_expectDisplay)
            GTEST_SKIP() << "headless run";
        WindowTest::SetUp();
    }

    SDL_Window* SdlOf(HWND hwnd) {
        platform::WindowSurface surface;
        EXPECT_TRUE(platform::GetWindowSurface(hwnd, &surface));
        return surface.sdlWindow;
    }

    // Pumps until a message of the kind arrives (or a second passes).
    std::vector<MSG> PumpUntil(UINT message) {
        std::vector<MSG> all;
        // Up to 1000 Pump passes of at least 1 ms each. The whole collected list is searched after
        // every pass, and everything taken is returned whether or not the message came.
        for (int i = 0; i < 1000; ++i) {
            for (const MSG& m : Pump())
                all.push_back(m);
            for (const MSG& m : all) {
                if (m.message == message)
                    return all;
            }
        }
        return all;
    }
};

TEST_F(SdlWindowTest, CloseRequestBecomesClose) {
    HWND hwnd = Create(320, 240);
    ShowWindow(hwnd, SW_SHOW);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    // The event targets this window by its SDL window ID. Pump turns it into WM_CLOSE, and the
    // default handling of that destroys the window.
    e.window.windowID = SDL_GetWindowID(SdlOf(hwnd));
    SDL_PushEvent(&e);
    Pump();
    ASSERT_EQ(LoggedOf(WM_CLOSE).size(), 1u);
    EXPECT_EQ(LoggedOf(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST_F(SdlWindowTest, SizeChangesReachTheWindowProcedure) {
    HWND hwnd = Create(kDisplayWidth, kDisplayHeight);
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    Pump(50);
    g_log.clear();
    // Someone else resizes the window: it is no longer maximised.
    SDL_SetWindowSize(SdlOf(hwnd), 800, 600);
    Pump(100);
    auto sizes = LoggedOf(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    // The last WM_SIZE must carry the final 800 by 600 and the restored state, whatever came
    // before it.
    EXPECT_EQ(sizes.back().wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes.back().lParam), 800);
    EXPECT_EQ(HIWORD(sizes.back().lParam), 600);
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 800);

    g_log.clear();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(SdlOf(hwnd));
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&e);
    // Both events are queued before a single Pump, so the two WM_SIZE arrive in push order:
    // minimised with lParam 0, then restored with the 800 by 600 size kept from before.
    Pump();
    sizes = LoggedOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].wParam, WPARAM(SIZE_MINIMIZED));
    EXPECT_EQ(sizes[0].lParam, 0);
    EXPECT_EQ(sizes[1].wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes[1].lParam), 800);
}

TEST_F(SdlWindowTest, FocusArrivesAsSetFocus) {
    HWND hwnd = Create(320, 240);
    ShowWindow(hwnd, SW_SHOW);
    // Focus arrives asynchronously after ShowWindow, so the test pumps until it comes.
    PumpUntil(WM_SETFOCUS);
    auto focus = LoggedOf(WM_SETFOCUS);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().hwnd, hwnd);
}

// One key: its name for xdotool, the SDL scancode whose keyboard state is checked, the expected
// virtual-key code and the down message. The up message is the down message plus one.
struct KeyCase {
    const char* xdotoolName;
    SDL_Scancode scancode;
    int vk;
    UINT downMessage;
};

class SdlKeyTest : public SdlWindowTest, public ::testing::WithParamInterface<KeyCase> {};

// Real key presses through the X server: they arrive as key messages, and
// SDL's keyboard state still shows the key held for the input layer.
TEST_P(SdlKeyTest, KeyBecomesMessageAndKeyboardStateIsKept) {
    const KeyCase& key = GetParam();
    HWND hwnd = Create(320, 240);
    ShowWindow(hwnd, SW_SHOW);
    // xdotool sends keys to the focused window, so this window must be in front before any key is
    // sent.
    ASSERT_EQ(GetForegroundWindow(), hwnd);
    Pump(20);
    g_log.clear();
    ASSERT_EQ(std::system((std::string("xdotool keydown ") + key.xdotoolName).c_str()), 0);
    PumpUntil(key.downMessage);
    auto downs = LoggedOf(key.downMessage);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, hwnd);
    EXPECT_EQ(downs[0].wParam, WPARAM(key.vk));
    EXPECT_EQ(SDL_GetKeyboardState(nullptr)[key.scancode], 1);

    const UINT upMessage = key.downMessage + 1; // WM_KEYUP / WM_SYSKEYUP
    ASSERT_EQ(std::system((std::string("xdotool keyup ") + key.xdotoolName).c_str()), 0);
    PumpUntil(upMessage);
    auto ups = LoggedOf(upMessage);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].wParam, WPARAM(key.vk));
    // Bit 31 of a key message's lParam is the transition state, which is 1 for a release.
    EXPECT_NE(uint64_t(ups[0].lParam) & (1u << 31), 0u) << "transition bit of a release";
    EXPECT_EQ(SDL_GetKeyboardState(nullptr)[key.scancode], 0);
}

// Alt_L alone gives WM_SYSKEYDOWN. F5 is VK_F1 + 4 because the function-key codes run in order.
INSTANTIATE_TEST_SUITE_P(Keys, SdlKeyTest,
                         ::testing::Values(KeyCase{"a", SDL_SCANCODE_A, 'A', WM_KEYDOWN},
                                           KeyCase{"3", SDL_SCANCODE_3, '3', WM_KEYDOWN},
                                           KeyCase{"Escape", SDL_SCANCODE_ESCAPE, VK_ESCAPE, WM_KEYDOWN},
                                           KeyCase{"F5", SDL_SCANCODE_F5, VK_F1 + 4, WM_KEYDOWN},
                                           KeyCase{"Left", SDL_SCANCODE_LEFT, VK_LEFT, WM_KEYDOWN},
                                           KeyCase{"Alt_L", SDL_SCANCODE_LALT, VK_MENU, WM_SYSKEYDOWN}),
                         [](const auto& info) { return std::string(info.param.xdotoolName); });

// ---------------------------------------------------------------- private X server

pid_t g_xvfb = 0;

// -displayfd lets the server pick a free display itself, so parallel runs
// never race for a display number.
bool StartPrivateXvfb() {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    g_xvfb = fork();
    if (g_xvfb == 0) {
        // Xvfb receives SIGTERM if this test process dies, so no server outlives a crash.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec fails; the parent then reads end of file and gets no number.
        _exit(127);
    }
    // The parent must close its copy of the write end, or read would never see end of file if Xvfb
    // died.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // A failed fork leaves g_xvfb at -1, and an empty number means Xvfb exited or wrote nothing.
    if (g_xvfb < 0 || number.empty())
        return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void StopPrivateXvfb() {
    // 0 means no server was started, and the -1 from a failed fork is skipped too.
    if (g_xvfb <= 0)
        return;
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags, so only other arguments, such as
    // --private-xvfb, remain.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--private-xvfb")
            continue;
        if (!StartPrivateXvfb()) {
            std::fprintf(stderr, "could not start a private Xvfb\n");
            return 1;
        }
    }
    // Registered once, before any test, since ClassRegistersOnceAndNamesItsWindows expects a
    // second registration to fail.
    const WNDCLASSEXW wc = TestClass();
    if (RegisterClassExW(&wc) == 0) {
        std::fprintf(stderr, "could not register the window class\n");
        return 1;
    }
    const char* display = std::getenv("DISPLAY");
    // Read after the optional Xvfb start, so a private server always means a display run. An unset
    // or empty DISPLAY means a headless run.
    g_expectDisplay = display && *display;
    const int result = RUN_ALL_TESTS();
    StopPrivateXvfb();
    return result;
}
