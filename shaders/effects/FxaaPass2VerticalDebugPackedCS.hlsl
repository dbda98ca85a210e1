// FXAA pass 2 over the vertical-edge items, shown in debug colours, over the packed colour words.
#define VERTICAL_EDGES
#define DEBUG_COLORS
#define PACKED_COLOR
#include "FxaaPass2.hlsli"
