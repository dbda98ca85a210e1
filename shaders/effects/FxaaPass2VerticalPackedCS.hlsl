// FXAA pass 2 over the vertical-edge items, blended, over the packed colour words.
#define VERTICAL_EDGES
#define PACKED_COLOR
#include "FxaaPass2.hlsli"
