// SDL's video subsystem, opened lazily on first use by the window layer.
#pragma once

namespace platform {

// Opens SDL video once per process when DISPLAY is set; later calls return
// the first answer. False means every window is headless.
bool EnsureSdlVideo();

} // namespace platform
