// SDL key codes to Windows virtual-key codes.
#pragma once
#include <SDL.h>

namespace platform {

// 0 for keys without a common virtual-key code; such keys post no message.
int VirtualKeyFromSdl(SDL_Keycode key);

} // namespace platform
