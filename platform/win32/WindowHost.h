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

// DestroyWindow calls `onGone(context)` on its own thread after WM_DESTROY and
// before the SDL window goes, so that what presents to the window (a Vulkan
// surface) can be let go while the window still exists. Watching a handle
// that names no live window does nothing.
using WindowGoneCallback = void (*)(void* context);
void WatchWindowDestruction(HWND hwnd, void* context, WindowGoneCallback onGone);
void UnwatchWindowDestruction(HWND hwnd, void* context);

// True when DISPLAY is set and SDL's video subsystem opened on it; windows
// are headless otherwise.
bool HasDisplay();

} // namespace platform
