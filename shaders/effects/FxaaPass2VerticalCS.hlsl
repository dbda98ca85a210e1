// FXAA pass 2 over the vertical-edge items, blended.
#define VERTICAL_EDGES
#include "FxaaPass2.hlsli"
