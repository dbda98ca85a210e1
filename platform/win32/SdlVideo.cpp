#include "SdlVideo.h"

#include "WindowHost.h"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Set at load time, before any layer opens an SDL subsystem: SDL would
// otherwise turn SIGINT/SIGTERM into SDL_QUIT, which a Win32 program never
// sees, and the process would no longer end on a signal. Closing the last
// window is reported as WM_CLOSE; SDL's own quit event would only repeat it.
const bool g_hintsSet = [] {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    return true;
}();

bool OpenVideo() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    // Reference-counted by SDL, so it coexists with other subsystems that
    // the audio and input layers open.
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

} // namespace

bool EnsureSdlVideo() {
    static std::once_flag once;
    static bool opened = false;
    std::call_once(once, [] { opened = OpenVideo(); });
    return opened;
}

bool HasDisplay() { return EnsureSdlVideo(); }

} // namespace platform
