// FXAA pass 2 over the horizontal-edge items, blended.
#include "FxaaPass2.hlsli"
