// Work-queue tiles: foreground and background blurred apart.
#include "DoFMain.hlsli"
