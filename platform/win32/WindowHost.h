// Platform-internal seam between the window layer (platform/win32) and the
// swap chain (platform/dxgi): what a swap chain needs to know of an HWND.
#pragma once
#include <windows.h>

struct SDL_Window;

namespace platform {

struct WindowSurface {
    SDL_Window* sdlWindow = nullptr; // null for a headless window
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
};

// False when the handle names no live window.
bool GetWindowSurface(HWND hwnd, WindowSurface* out);

// True when DISPLAY is set and SDL's video subsystem opened on it; windows
// are headless otherwise.
bool HasDisplay();

} // namespace platform
