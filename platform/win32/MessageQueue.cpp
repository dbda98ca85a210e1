// The message queue of the program's one window thread. PeekMessageW first
// moves SDL's events into the queue as window messages, after whatever was
// posted before; SDL's keyboard, mouse and controller state is left alone
// for the input layer to read.
#include "MessageQueue.h"

#include "KeyMap.h"
#include "Win32Errors.h"
#include "WindowRegistry.h"

#include <SDL.h>

#include <chrono>
#include <deque>
#include <mutex>

namespace platform {

namespace {

constexpr int kSdlEventBatch = 64;
constexpr HWND kThreadMessagesOnly = -1;

// Key-message lParam bits.
constexpr uint32_t kKeyRepeatCount = 1;
constexpr uint32_t kKeyContextAlt = 1u << 29;
constexpr uint32_t kKeyPreviouslyDown = 1u << 30;
constexpr uint32_t kKeyTransitionUp = 1u << 31;

std::mutex g_queueLock;
std::deque<MSG> g_queue;
bool g_quitPosted = false;
int g_quitCode = 0;

DWORD MessageTime() {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Enqueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard guard(g_queueLock);
    g_queue.push_back(MSG{hwnd, message, wParam, lParam, MessageTime(), {0, 0}});
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
    const HWND hwnd = WindowFromSdlId(e.windowID);
    if (!hwnd)
        return;
    auto change = [&](SdlWindowChange kind) {
        MSG size{};
        if (ApplySdlWindowChange(e.windowID, kind, e.data1, e.data2, &size))
            Enqueue(size.hwnd, size.message, size.wParam, size.lParam);
    };
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: Enqueue(hwnd, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: change(SdlWindowChange::Resized); break;
    case SDL_WINDOWEVENT_MINIMIZED: change(SdlWindowChange::Minimized); break;
    case SDL_WINDOWEVENT_MAXIMIZED: change(SdlWindowChange::Maximized); break;
    case SDL_WINDOWEVENT_RESTORED: change(SdlWindowChange::Restored); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Enqueue(hwnd, WM_SETFOCUS, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: Enqueue(hwnd, WM_KILLFOCUS, 0, 0); break;
    default: break;
    }
}

void TranslateKeyEvent(const SDL_KeyboardEvent& e) {
    HWND hwnd = WindowFromSdlId(e.windowID);
    if (!hwnd)
        return;
    const int vk = VirtualKeyFromSdl(e.keysym.sym);
    if (vk == 0)
        return;
    const bool up = e.type == SDL_KEYUP;
    const bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
    // As on Windows: Alt itself, F10, and keys pressed with Alt alone are
    // system keys.
    const bool system = vk == VK_MENU || vk == VK_F10 || (alt && !ctrl);
    uint32_t bits = kKeyRepeatCount;
    if (alt)
        bits |= kKeyContextAlt;
    if (up || e.repeat)
        bits |= kKeyPreviouslyDown;
    if (up)
        bits |= kKeyTransitionUp;
    const UINT message = up ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    Enqueue(hwnd, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(bits));
}

void TranslateSdlEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKeyEvent(e.key); break;
    default: break;
    }
}

// SDL's queue is drained whenever its event subsystem is up, whoever opened
// it, so that it never fills while nobody reads it.
void PumpSdlEvents() {
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_PumpEvents();
    SDL_Event events[kSdlEventBatch];
    int count = 0;
    while ((count = SDL_PeepEvents(events, kSdlEventBatch, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < count; ++i)
            TranslateSdlEvent(events[i]);
    }
}

bool MatchesWindow(HWND messageWindow, HWND filter) {
    if (filter == 0)
        return true;
    if (filter == kThreadMessagesOnly)
        return messageWindow == 0;
    return messageWindow == filter;
}

bool MatchesRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

} // namespace

void PurgeMessages(HWND hwnd) {
    std::lock_guard guard(g_queueLock);
    std::erase_if(g_queue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

} // namespace platform

using namespace platform;

EXTERN_C BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd != 0 && !IsLiveWindow(hWnd)) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    Enqueue(hWnd, Msg, wParam, lParam);
    return TRUE;
}

EXTERN_C void WINAPI PostQuitMessage(int nExitCode) {
    std::lock_guard guard(g_queueLock);
    g_quitPosted = true;
    g_quitCode = nExitCode;
}

// WM_QUIT is a flag rather than a queued message: it is handed out only once
// nothing else matches, and only to a peek not restricted to one window.
EXTERN_C BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg)
        return FALSE;
    PumpSdlEvents();
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    std::lock_guard guard(g_queueLock);
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (!MatchesWindow(it->hwnd, hWnd) || !MatchesRange(it->message, wMsgFilterMin, wMsgFilterMax))
            continue;
        *lpMsg = *it;
        if (remove)
            g_queue.erase(it);
        return TRUE;
    }
    const bool quitVisible = hWnd == 0 || hWnd == kThreadMessagesOnly;
    if (!g_quitPosted || !quitVisible || !MatchesRange(WM_QUIT, wMsgFilterMin, wMsgFilterMax))
        return FALSE;
    *lpMsg = MSG{0, WM_QUIT, static_cast<WPARAM>(g_quitCode), 0, MessageTime(), {0, 0}};
    if (remove)
        g_quitPosted = false;
    return TRUE;
}

// Character messages are not generated: nothing in the program reads them.
EXTERN_C BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg)
        return FALSE;
    const UINT m = lpMsg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP ? TRUE : FALSE;
}

EXTERN_C LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg || lpMsg->hwnd == 0)
        return 0;
    WNDPROC proc = WindowProcOf(lpMsg->hwnd);
    return proc ? proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam) : 0;
}

// Closing destroys the window; everything else, system keys included, is
// ignored: there is no menu to open and no system command to run.
EXTERN_C LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
    if (Msg == WM_CLOSE)
        DestroyWindow(hWnd);
    return 0;
}
