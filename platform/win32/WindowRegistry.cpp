// Window classes and windows. With a display a window is a real SDL window;
// without one it is a record with a client size, so the same program runs
// headless. Our windows have no non-client area: the window size given to
// CreateWindowExW is the client size, and AdjustWindowRect leaves the
// rectangle as it is, so a 1920x1080 request yields a 1920x1080 client.
//
// No SDL call is made while the registry lock is held: SDL delivers events to
// event watchers synchronously, and a watcher may call back into this layer.
#include "WindowRegistry.h"

#include "MessageQueue.h"
#include "SdlVideo.h"
#include "Utf8.h"
#include "Win32Errors.h"
#include "WindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Headless windows maximise to the size of the display they would have.
constexpr int kHeadlessDisplayWidth = 1920;
constexpr int kHeadlessDisplayHeight = 1080;
constexpr int kDefaultClientWidth = 1280;
constexpr int kDefaultClientHeight = 720;
// Without a window manager the focus change is ours alone; this bounds the
// wait for the X server to confirm it.
constexpr Uint32 kFocusWaitMs = 250;
constexpr ATOM kFirstClassAtom = 0xC000;

struct WindowClass {
    ATOM atom = 0;
    WNDPROC proc = nullptr;
};

struct SizeState {
    WPARAM type = SIZE_RESTORED;
    int width = 0;
    int height = 0;
    bool operator==(const SizeState&) const = default;
};

struct Window {
    WNDPROC proc = nullptr;
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    int width = 0; // client size while not minimised
    int height = 0;
    int restoredWidth = 0;
    int restoredHeight = 0;
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    bool destroying = false;
    SizeState reported; // what the last WM_SIZE told the window procedure
    std::vector<std::pair<void*, WindowGoneCallback>> watchers;
};

std::mutex g_lock;
std::map<std::wstring, WindowClass> g_classes; // keyed by lower-cased name
std::map<HWND, Window> g_windows;
ATOM g_nextAtom = kFirstClassAtom;
HWND g_nextHwnd = 1; // never reused, so a stale handle stays invalid
HWND g_lastShownHeadless = 0;

int g_moduleInstance;
int g_stockIcon;
int g_stockCursor;

bool IsIntegerAtom(LPCWSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

std::wstring ClassKey(LPCWSTR name) {
    std::wstring key(name);
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return key;
}

WNDPROC FindClassProc(LPCWSTR name) {
    if (!name)
        return nullptr;
    if (IsIntegerAtom(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (const auto& [key, cls] : g_classes) {
            if (cls.atom == atom)
                return cls.proc;
        }
        return nullptr;
    }
    auto it = g_classes.find(ClassKey(name));
    return it == g_classes.end() ? nullptr : it->second.proc;
}

Window* FindLocked(HWND hwnd) {
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() || it->second.destroying ? nullptr : &it->second;
}

SizeState CurrentSizeState(const Window& w) {
    if (w.minimized)
        return {SIZE_MINIMIZED, 0, 0};
    return {static_cast<WPARAM>(w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED), w.width, w.height};
}

LPARAM SizeLParam(const SizeState& s) {
    return static_cast<LPARAM>((static_cast<uint32_t>(s.width) & 0xFFFF) |
                               ((static_cast<uint32_t>(s.height) & 0xFFFF) << 16));
}

// Takes the state change under the lock; true when a WM_SIZE is due.
bool TakeSizeChangeLocked(Window& w, SizeState* out) {
    const SizeState now = CurrentSizeState(w);
    if (now == w.reported)
        return false;
    w.reported = now;
    *out = now;
    return true;
}

// Windows sends WM_SIZE from inside ShowWindow, before it returns.
void SendSizeIfChanged(HWND hwnd) {
    WNDPROC proc = nullptr;
    SizeState state;
    {
        std::lock_guard guard(g_lock);
        Window* w = FindLocked(hwnd);
        if (!w || !TakeSizeChangeLocked(*w, &state))
            return;
        proc = w->proc;
    }
    proc(hwnd, WM_SIZE, state.type, SizeLParam(state));
}

SDL_Rect DisplayUsableBounds(SDL_Window* sdl) {
    SDL_Rect bounds{0, 0, kHeadlessDisplayWidth, kHeadlessDisplayHeight};
    if (!sdl)
        return bounds;
    int display = SDL_GetWindowDisplayIndex(sdl);
    if (display < 0)
        display = 0;
    if (SDL_GetDisplayUsableBounds(display, &bounds) != 0 && SDL_GetDisplayBounds(display, &bounds) != 0)
        bounds = SDL_Rect{0, 0, kHeadlessDisplayWidth, kHeadlessDisplayHeight};
    return bounds;
}

void GiveFocus(SDL_Window* sdl) {
    SDL_RaiseWindow(sdl);
    SDL_SetWindowInputFocus(sdl);
    const Uint32 start = SDL_GetTicks();
    // Pumping only moves X events into SDL's queue; PeekMessageW still
    // translates them later.
    while (SDL_GetKeyboardFocus() != sdl && SDL_GetTicks() - start < kFocusWaitMs) {
        SDL_PumpEvents();
        if (SDL_GetKeyboardFocus() != sdl)
            SDL_Delay(1);
    }
}

// There is no window manager under Xvfb to maximise for us, so maximising
// is done here: the window takes the display's usable bounds.
void Maximize(HWND hwnd, SDL_Window* sdl) {
    const SDL_Rect bounds = DisplayUsableBounds(sdl);
    if (sdl) {
        SDL_SetWindowPosition(sdl, bounds.x, bounds.y);
        SDL_SetWindowSize(sdl, bounds.w, bounds.h);
    }
    std::lock_guard guard(g_lock);
    Window* w = FindLocked(hwnd);
    if (!w)
        return;
    if (!w->maximized && !w->minimized) {
        w->restoredWidth = w->width;
        w->restoredHeight = w->height;
    }
    w->width = bounds.w;
    w->height = bounds.h;
    w->maximized = true;
    w->minimized = false;
}

void Minimize(HWND hwnd, SDL_Window* sdl) {
    if (sdl)
        SDL_MinimizeWindow(sdl);
    std::lock_guard guard(g_lock);
    if (Window* w = FindLocked(hwnd))
        w->minimized = true;
}

void Restore(HWND hwnd, SDL_Window* sdl) {
    int width = 0;
    int height = 0;
    {
        std::lock_guard guard(g_lock);
        Window* w = FindLocked(hwnd);
        if (!w)
            return;
        w->minimized = false;
        if (!w->maximized)
            return;
        w->maximized = false;
        w->width = width = w->restoredWidth;
        w->height = height = w->restoredHeight;
    }
    if (sdl)
        SDL_SetWindowSize(sdl, width, height);
}

bool IsShowCommand(int cmd) { return cmd != SW_HIDE; }

} // namespace

WNDPROC WindowProcOf(HWND hwnd) {
    std::lock_guard guard(g_lock);
    Window* w = FindLocked(hwnd);
    return w ? w->proc : nullptr;
}

bool IsLiveWindow(HWND hwnd) {
    std::lock_guard guard(g_lock);
    return FindLocked(hwnd) != nullptr;
}

HWND WindowFromSdlId(uint32_t sdlWindowId) {
    std::lock_guard guard(g_lock);
    for (const auto& [hwnd, w] : g_windows) {
        if (w.sdl && w.sdlId == sdlWindowId && !w.destroying)
            return hwnd;
    }
    return 0;
}

bool ApplySdlWindowChange(uint32_t sdlWindowId, SdlWindowChange change, int width, int height, MSG* wmSize) {
    std::lock_guard guard(g_lock);
    for (auto& [hwnd, w] : g_windows) {
        if (!w.sdl || w.sdlId != sdlWindowId || w.destroying)
            continue;
        switch (change) {
        case SdlWindowChange::Resized:
            // A size other than the maximised one means something (a window
            // manager, a user) restored the window; a real window manager
            // that maximised it says so in the window flags.
            if (w.maximized && (width != w.width || height != w.height) &&
                !(SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_MAXIMIZED))
                w.maximized = false;
            w.width = width;
            w.height = height;
            break;
        case SdlWindowChange::Minimized: w.minimized = true; break;
        case SdlWindowChange::Maximized:
            w.maximized = true;
            w.minimized = false;
            break;
        case SdlWindowChange::Restored: w.minimized = false; break;
        }
        SizeState state;
        if (!TakeSizeChangeLocked(w, &state))
            return false;
        *wmSize = MSG{hwnd, WM_SIZE, state.type, SizeLParam(state), 0, {0, 0}};
        return true;
    }
    return false;
}

void WatchWindowDestruction(HWND hwnd, void* context, WindowGoneCallback onGone) {
    std::lock_guard guard(g_lock);
    if (Window* w = FindLocked(hwnd))
        w->watchers.emplace_back(context, onGone);
}

void UnwatchWindowDestruction(HWND hwnd, void* context) {
    std::lock_guard guard(g_lock);
    auto it = g_windows.find(hwnd);
    if (it == g_windows.end())
        return;
    auto& watchers = it->second.watchers;
    std::erase_if(watchers, [&](const auto& watcher) { return watcher.first == context; });
}

bool GetWindowSurface(HWND hwnd, WindowSurface* out) {
    if (!out)
        return false;
    std::lock_guard guard(g_lock);
    Window* w = FindLocked(hwnd);
    if (!w)
        return false;
    const SizeState size = CurrentSizeState(*w);
    out->sdlWindow = w->sdl;
    out->clientWidth = static_cast<uint32_t>(size.width);
    out->clientHeight = static_cast<uint32_t>(size.height);
    return true;
}

} // namespace platform

using namespace platform;

EXTERN_C HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    // Only the program itself is ever asked for.
    return lpModuleName ? nullptr : reinterpret_cast<HMODULE>(&g_moduleInstance);
}

EXTERN_C HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HICON>(&g_stockIcon); }

EXTERN_C HCURSOR WINAPI LoadCursorW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HCURSOR>(&g_stockCursor); }

EXTERN_C ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
    if (!lpwcx || !lpwcx->lpfnWndProc || !lpwcx->lpszClassName || IsIntegerAtom(lpwcx->lpszClassName)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    std::lock_guard guard(g_lock);
    auto [it, inserted] = g_classes.try_emplace(ClassKey(lpwcx->lpszClassName));
    if (!inserted) {
        SetLastError(kErrorClassAlreadyExists);
        return 0;
    }
    it->second = WindowClass{g_nextAtom++, lpwcx->lpfnWndProc};
    return it->second.atom;
}

EXTERN_C BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD, BOOL) {
    // No non-client area: the window rectangle is the client rectangle.
    return lpRect ? TRUE : FALSE;
}

EXTERN_C HWND WINAPI CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD, int X, int Y,
                                     int nWidth, int nHeight, HWND, HMENU, HINSTANCE, LPVOID) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard guard(g_lock);
        proc = FindClassProc(lpClassName);
    }
    if (!proc) {
        SetLastError(kErrorCannotFindWndClass);
        return 0;
    }
    const int width = nWidth == CW_USEDEFAULT ? kDefaultClientWidth : std::max(nWidth, 0);
    const int height = nWidth == CW_USEDEFAULT ? kDefaultClientHeight : std::max(nHeight, 0);

    Window w;
    w.proc = proc;
    w.width = w.restoredWidth = width;
    w.height = w.restoredHeight = height;
    w.reported = SizeState{SIZE_RESTORED, width, height};
    if (EnsureSdlVideo()) {
        const std::string title = lpWindowName ? WideToUtf8(lpWindowName, std::wcslen(lpWindowName)) : "";
        const int x = X == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : X;
        const int y = X == CW_USEDEFAULT || Y == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : Y;
        // Swap chains present through a Vulkan surface of the window; without
        // a Vulkan loader the window is made all the same. Falls back to a
        // headless window when SDL cannot make one.
        const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
        w.sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(width, 1), std::max(height, 1),
                                 flags | SDL_WINDOW_VULKAN);
        if (!w.sdl)
            w.sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
        w.sdlId = w.sdl ? SDL_GetWindowID(w.sdl) : 0;
    }
    std::lock_guard guard(g_lock);
    const HWND hwnd = g_nextHwnd++;
    g_windows.emplace(hwnd, w);
    return hwnd;
}

EXTERN_C BOOL WINAPI DestroyWindow(HWND hWnd) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard guard(g_lock);
        Window* w = FindLocked(hWnd);
        if (!w) {
            SetLastError(kErrorInvalidWindowHandle);
            return FALSE;
        }
        // Marked first, so a DestroyWindow from inside WM_DESTROY is refused.
        w->destroying = true;
        proc = w->proc;
    }
    proc(hWnd, WM_DESTROY, 0, 0);
    std::vector<std::pair<void*, WindowGoneCallback>> watchers;
    {
        std::lock_guard guard(g_lock);
        watchers.swap(g_windows.find(hWnd)->second.watchers);
    }
    for (const auto& [context, onGone] : watchers)
        onGone(context);
    SDL_Window* sdl = nullptr;
    {
        std::lock_guard guard(g_lock);
        auto it = g_windows.find(hWnd);
        sdl = it->second.sdl;
        g_windows.erase(it);
        if (g_lastShownHeadless == hWnd)
            g_lastShownHeadless = 0;
    }
    PurgeMessages(hWnd);
    if (sdl)
        SDL_DestroyWindow(sdl);
    return TRUE;
}

EXTERN_C BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    SDL_Window* sdl = nullptr;
    bool wasVisible = false;
    {
        std::lock_guard guard(g_lock);
        Window* w = FindLocked(hWnd);
        if (!w)
            return FALSE;
        sdl = w->sdl;
        wasVisible = w->visible;
        w->visible = IsShowCommand(nCmdShow);
        if (w->visible && !sdl)
            g_lastShownHeadless = hWnd;
    }
    const bool minimize = nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_MINIMIZE;
    if (nCmdShow == SW_SHOWMAXIMIZED)
        Maximize(hWnd, sdl);
    else if (nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_RESTORE)
        Restore(hWnd, sdl);
    if (sdl && IsShowCommand(nCmdShow))
        SDL_ShowWindow(sdl);
    else if (sdl)
        SDL_HideWindow(sdl);
    // A window is minimised once mapped; a minimised one takes no focus.
    if (minimize)
        Minimize(hWnd, sdl);
    else if (sdl && IsShowCommand(nCmdShow))
        GiveFocus(sdl);
    SendSizeIfChanged(hWnd);
    return wasVisible ? TRUE : FALSE;
}

EXTERN_C BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    std::lock_guard guard(g_lock);
    Window* w = FindLocked(hWnd);
    if (!w || !lpRect) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    const SizeState size = CurrentSizeState(*w);
    *lpRect = RECT{0, 0, size.width, size.height};
    return TRUE;
}

EXTERN_C BOOL WINAPI IsWindowVisible(HWND hWnd) {
    std::lock_guard guard(g_lock);
    Window* w = FindLocked(hWnd);
    return w && w->visible ? TRUE : FALSE;
}

// The foreground window is the one holding SDL's keyboard focus. A headless
// window has no focus to hold, so the most recently shown headless window
// that is still visible counts as foreground when no SDL window has focus.
EXTERN_C HWND WINAPI GetForegroundWindow(void) {
    SDL_Window* focus = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
    std::lock_guard guard(g_lock);
    if (focus) {
        for (const auto& [hwnd, w] : g_windows) {
            if (w.sdl == focus && !w.destroying)
                return hwnd;
        }
    }
    Window* headless = FindLocked(g_lastShownHeadless);
    return headless && headless->visible ? g_lastShownHeadless : 0;
}
