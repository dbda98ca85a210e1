// Keyboard and mouse state kept from SDL's event stream, in DirectInput's
// terms. The window layer pumps SDL's events; an event watch records every
// key, button, motion and wheel event as it is queued, so this state does not
// depend on who takes the events off the queue.
#pragma once
#include <cstdint>

#include <dinput.h>

namespace platform::input {

constexpr int kKeyStateSize = 256;
constexpr BYTE kKeyDown = 0x80;
constexpr LONG kWheelDelta = 120; // DirectInput units per wheel notch
constexpr int kMouseButtonCount = 8;

// The DirectInput scan code of an SDL scancode; 0 when it has none.
uint8_t ScancodeToDik(int sdlScancode);

// The DirectInput button index (0 left, 1 right, 2 middle, 3 x1, 4 x2, ...)
// of an SDL mouse button number; -1 when it has none.
int SdlButtonToDiButton(int sdlButton);

// Starts watching SDL's events (reference counted with StopWatching).
void StartWatching();
void StopWatching();

// The 256-byte key array. Each call takes at most one change of each key
// from the events since the last call, so no press or release is lost to a
// slow reader.
void CopyKeyState(BYTE out[kKeyStateSize]);

// The buttons, one change of each per call as for the keys, and the motion
// and wheel collected since the last call; the motion is handed out once.
void TakeMouseState(DIMOUSESTATE2* out);

// Forgets the motion collected so far (a device that was not acquired does
// not report what happened meanwhile).
void DiscardMouseMotion();

} // namespace platform::input
