// The live windows, as the message queue sees them. The Win32 window calls
// themselves (CreateWindowExW, ShowWindow, ...) are in WindowRegistry.cpp.
#pragma once
#include <windows.h>

#include <cstdint>

namespace platform {

enum class SdlWindowChange { Resized, Minimized, Maximized, Restored };

// Null when the handle names no live window (or one being destroyed).
WNDPROC WindowProcOf(HWND hwnd);
bool IsLiveWindow(HWND hwnd);

// 0 when the SDL window belongs to no live window.
HWND WindowFromSdlId(uint32_t sdlWindowId);

// Folds a size or state change reported by SDL into the window's record.
// True, with the WM_SIZE to deliver in *wmSize, when the size state the
// window procedure last saw has changed.
bool ApplySdlWindowChange(uint32_t sdlWindowId, SdlWindowChange change, int width, int height, MSG* wmSize);

} // namespace platform
