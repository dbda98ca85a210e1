// FXAA pass 2 over the horizontal-edge items, shown in debug colours.
#define DEBUG_COLORS
#include "FxaaPass2.hlsli"
