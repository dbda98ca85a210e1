// FXAA pass 2 over the horizontal-edge items, shown in debug colours, over the packed colour words.
#define DEBUG_COLORS
#define PACKED_COLOR
#include "FxaaPass2.hlsli"
