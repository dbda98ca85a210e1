/*
 * Records SDL keyboard and mouse events as DirectInput-style key, button, motion and wheel state.
 * The first StartWatching registers WatchEvent, and the last StopWatching removes it. While
 * registered, WatchEvent queues each key or button change per key and sums motion and wheel into
 * deltas, all under State::lock. CopyKeyState and TakeMouseState advance each key or button by at
 * most one queued change per call, and TakeMouseState also hands out and zeroes the deltas. Losing
 * window focus clears every pressed key and button.
 */
#include "input/SdlInputState.h"

#include <SDL.h>

#include <cstring>
#include <deque>
#include <mutex>

namespace platform::input {

namespace {

// One translation entry; any SDL scancode not listed maps to 0 in kDikTable.
struct ScancodePair {
    SDL_Scancode sdl;
    uint8_t dik;
};

// Order does not matter because DikTable indexes by the SDL value; if an SDL scancode appeared
// twice, the later entry would win.
constexpr ScancodePair kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
    {SDL_SCANCODE_1, DIK_1},
    {SDL_SCANCODE_2, DIK_2},
    {SDL_SCANCODE_3, DIK_3},
    {SDL_SCANCODE_4, DIK_4},
    {SDL_SCANCODE_5, DIK_5},
    {SDL_SCANCODE_6, DIK_6},
    {SDL_SCANCODE_7, DIK_7},
    {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9},
    {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS},
    {SDL_SCANCODE_BACKSPACE, DIK_BACK},
    {SDL_SCANCODE_TAB, DIK_TAB},
    {SDL_SCANCODE_Q, DIK_Q},
    {SDL_SCANCODE_W, DIK_W},
    {SDL_SCANCODE_E, DIK_E},
    {SDL_SCANCODE_R, DIK_R},
    {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_Y, DIK_Y},
    {SDL_SCANCODE_U, DIK_U},
    {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O},
    {SDL_SCANCODE_P, DIK_P},
    {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
    {SDL_SCANCODE_RETURN, DIK_RETURN},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
    {SDL_SCANCODE_A, DIK_A},
    {SDL_SCANCODE_S, DIK_S},
    {SDL_SCANCODE_D, DIK_D},
    {SDL_SCANCODE_F, DIK_F},
    {SDL_SCANCODE_G, DIK_G},
    {SDL_SCANCODE_H, DIK_H},
    {SDL_SCANCODE_J, DIK_J},
    {SDL_SCANCODE_K, DIK_K},
    {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, DIK_GRAVE},
    {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
    {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    {SDL_SCANCODE_Z, DIK_Z},
    {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_C, DIK_C},
    {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_B, DIK_B},
    {SDL_SCANCODE_N, DIK_N},
    {SDL_SCANCODE_M, DIK_M},
    {SDL_SCANCODE_COMMA, DIK_COMMA},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD},
    {SDL_SCANCODE_SLASH, DIK_SLASH},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
    {SDL_SCANCODE_LALT, DIK_LMENU},
    {SDL_SCANCODE_SPACE, DIK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_F1, DIK_F1},
    {SDL_SCANCODE_F2, DIK_F2},
    {SDL_SCANCODE_F3, DIK_F3},
    {SDL_SCANCODE_F4, DIK_F4},
    {SDL_SCANCODE_F5, DIK_F5},
    {SDL_SCANCODE_F6, DIK_F6},
    {SDL_SCANCODE_F7, DIK_F7},
    {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9},
    {SDL_SCANCODE_F10, DIK_F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
    {SDL_SCANCODE_KP_8, DIK_NUMPAD8},
    {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
    {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
    {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
    {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
    {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
    {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12},
    {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
    {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
    {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
    {SDL_SCANCODE_RALT, DIK_RMENU},
    {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_HOME, DIK_HOME},
    {SDL_SCANCODE_UP, DIK_UP},
    {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_LEFT, DIK_LEFT},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT},
    {SDL_SCANCODE_END, DIK_END},
    {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
    {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_DELETE, DIK_DELETE},
    {SDL_SCANCODE_LGUI, DIK_LWIN},
    {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_APPLICATION, DIK_APPS},
};

// Lookup array indexed by SDL scancode. It is zero-filled, so every unlisted scancode yields 0,
// meaning no key.
struct DikTable {
    uint8_t dik[SDL_NUM_SCANCODES] = {};
    constexpr DikTable()
    {
        // Runs during constant evaluation because kDikTable is constexpr, so a p.sdl at or above
        // SDL_NUM_SCANCODES fails to compile.
        for (const ScancodePair& p : kScancodes)
            dik[p.sdl] = p.dik;
    }
};
constexpr DikTable kDikTable;

// SDL numbers the buttons left, middle, right, x1, x2; DirectInput puts
// right before middle.
constexpr int kDiButtonOfSdl[] = {-1, 0, 2, 1, 3, 4, 5, 6, 7};

// The single process-wide instance. StartWatching takes lifecycle and then lock, and nothing takes
// them in the other order.
struct State {
    std::mutex lifecycle; // watchers, eventsStarted; never taken by the watch
    // Count of StartWatching calls not yet matched by StopWatching.
    int watchers = 0;
    // Whether this module's own SDL_InitSubSystem succeeded, so StopWatching quits only an init
    // that actually happened.
    bool eventsStarted = false;
    std::mutex lock; // the recorded state
    // The state as last read, and the changes since, oldest first. A read
    // takes at most one change of each key or button, so a press and its
    // release between two reads (a tap shorter than a slow frame) still
    // reach two reads, and a quick release and press are never merged.
    BYTE keys[kKeyStateSize] = {};
    // Indexed by the result of SdlButtonToDiButton; each value is 0 or kKeyDown, like keys.
    BYTE buttons[kMouseButtonCount] = {};
    // QueueChange keeps each queue free of repeats: no entry equals the one before it, and the
    // first entry differs from keys[k].
    std::deque<BYTE> keyChanges[kKeyStateSize];
    std::deque<BYTE> buttonChanges[kMouseButtonCount];
    // dx and dy hold the summed relative motion since the last TakeMouseState or
    // DiscardMouseMotion; dz is the wheel total in kWheelDelta units per notch.
    LONG dx = 0;
    LONG dy = 0;
    LONG dz = 0;
};

State& GetState()
{
    // Constructed on first call, and C++ makes that initialisation thread-safe.
    static State s;
    return s;
}

// Key repeat sends presses of a key already down; only changes are kept.
void QueueChange(BYTE current, std::deque<BYTE>& changes, BYTE next)
{
    // Example: the key is up and the queue is empty, so a press queues kKeyDown. A repeat press
    // then compares equal to that back entry and is dropped, and the release queues 0.
    const BYTE last = changes.empty() ? current : changes.back();
    if (next != last)
        changes.push_back(next);
}

// After a tap, the queue holds [kKeyDown, 0]. This read returns kKeyDown, the next returns 0, and
// later reads return current.
BYTE TakeChange(BYTE current, std::deque<BYTE>& changes)
{
    if (changes.empty())
        return current;
    const BYTE next = changes.front();
    changes.pop_front();
    return next;
}

// Caller must hold s.lock. This sets every key and button to up and drops pending changes, so no
// queued press survives. Motion deltas are left untouched.
void ClearButtonsLocked(State& s)
{
    std::memset(s.keys, 0, sizeof(s.keys));
    std::memset(s.buttons, 0, sizeof(s.buttons));
    for (std::deque<BYTE>& changes : s.keyChanges)
        changes.clear();
    for (std::deque<BYTE>& changes : s.buttonChanges)
        changes.clear();
}

void OnKey(State& s, const SDL_KeyboardEvent& e)
{
    // Unmapped scancodes give 0, which is skipped, so keys[0] is never set by an event.
    uint8_t dik = ScancodeToDik(e.keysym.scancode);
    if (dik)
        QueueChange(s.keys[dik], s.keyChanges[dik], e.state == SDL_PRESSED ? kKeyDown : 0);
}

void OnButton(State& s, const SDL_MouseButtonEvent& e)
{
    // SDL button 0 and numbers above 8 give -1 and are ignored; every other result lies in 0..7.
    int b = SdlButtonToDiButton(e.button);
    if (b >= 0)
        QueueChange(s.buttons[b], s.buttonChanges[b], e.state == SDL_PRESSED ? kKeyDown : 0);
}

void OnWheel(State& s, const SDL_MouseWheelEvent& e)
{
    // Negated when flipped so a positive value means the same physical direction. Example: e.y = 2
    // unflipped adds 240 to dz.
    LONG notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    s.dz += notches * kWheelDelta;
}

// Called for each event as SDL queues it, on whatever thread that happens, which is why it takes
// s.lock.
int SDLCALL WatchEvent(void*, SDL_Event* e)
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        OnKey(s, e->key);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnButton(s, e->button);
        break;
    case SDL_MOUSEMOTION:
        // xrel and yrel add up across events until the next take or discard.
        s.dx += e->motion.xrel;
        s.dy += e->motion.yrel;
        break;
    case SDL_MOUSEWHEEL:
        OnWheel(s, e->wheel);
        break;
    case SDL_WINDOWEVENT:
        // A release that happens elsewhere never reaches us.
        if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            ClearButtonsLocked(s);
        break;
    default:
        break;
    }
    return 1;
}

} // namespace

uint8_t ScancodeToDik(int sdlScancode)
{
    // Out-of-range values, negative ones included, return 0 instead of indexing past the table.
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES)
        return 0;
    return kDikTable.dik[sdlScancode];
}

int SdlButtonToDiButton(int sdlButton)
{
    // SDL 1 (left) maps to 0, 2 (middle) to 2, 3 (right) to 1, and 4 and 5 to 3 and 4; everything
    // else outside 1..8 maps to -1.
    if (sdlButton < 0 || sdlButton >= int(sizeof(kDiButtonOfSdl) / sizeof(kDiButtonOfSdl[0])))
        return -1;
    return kDiButtonOfSdl[sdlButton];
}

void StartWatching()
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lifecycle);
    // Only the first of nested callers sets up; later calls only increment the count.
    if (s.watchers++ > 0)
        return;
    // Reference counted by SDL, so a window layer that already started video
    // (and with it events) is unaffected.
    s.eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    {
        // Clears leftovers from an earlier watching period before the watch can record anything
        // new.
        std::lock_guard<std::mutex> stateGuard(s.lock);
        ClearButtonsLocked(s);
        s.dx = s.dy = s.dz = 0;
    }
    SDL_AddEventWatch(WatchEvent, nullptr);
}

void StopWatching()
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lifecycle);
    // A stop with no matching start is ignored; only the last stop tears down.
    if (s.watchers == 0 || --s.watchers > 0)
        return;
    // The watch is removed before the events subsystem it depends on is quit.
    SDL_DelEventWatch(WatchEvent, nullptr);
    if (s.eventsStarted)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    s.eventsStarted = false;
}

void CopyKeyState(BYTE out[kKeyStateSize])
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    // Each key advances by one queued change per call, so a tap shows as down on this call and as
    // up on the next.
    for (int k = 0; k < kKeyStateSize; ++k)
        s.keys[k] = TakeChange(s.keys[k], s.keyChanges[k]);
    // Copied after advancing, so out matches the state the next call will start from.
    std::memcpy(out, s.keys, kKeyStateSize);
}

void TakeMouseState(DIMOUSESTATE2* out)
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    out->lX = s.dx;
    out->lY = s.dy;
    out->lZ = s.dz;
    for (int b = 0; b < kMouseButtonCount; ++b)
        s.buttons[b] = TakeChange(s.buttons[b], s.buttonChanges[b]);
    std::memcpy(out->rgbButtons, s.buttons, kMouseButtonCount);
    // Zeroed after copying, so each unit of motion and wheel is reported exactly once.
    s.dx = s.dy = s.dz = 0;
}

void DiscardMouseMotion()
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    // Button and key state and their pending changes are kept; only motion and wheel are dropped.
    s.dx = s.dy = s.dz = 0;
}

} // namespace platform::input
