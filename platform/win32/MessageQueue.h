// The one thread's message queue, seen from the window layer.
#pragma once
#include <windows.h>

namespace platform {

// Drops every queued message for a window being destroyed, as Windows does.
void PurgeMessages(HWND hwnd);

} // namespace platform
