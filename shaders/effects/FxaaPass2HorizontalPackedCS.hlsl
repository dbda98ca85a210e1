// FXAA pass 2 over the horizontal-edge items, blended, over the packed colour words.
#define PACKED_COLOR
#include "FxaaPass2.hlsli"
