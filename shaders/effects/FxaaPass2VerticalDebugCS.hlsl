// FXAA pass 2 over the vertical-edge items, shown in debug colours.
#define VERTICAL_EDGES
#define DEBUG_COLORS
#include "FxaaPass2.hlsli"
