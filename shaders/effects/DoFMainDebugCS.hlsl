// The full blur, writing the foreground, the background or the coverage
// that DebugMode selects.
#define DOF_MAIN_DEBUG
#include "DoFMain.hlsli"
