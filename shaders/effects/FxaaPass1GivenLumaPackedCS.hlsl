// FXAA pass 1, luma gathered from "Luminance", over the packed colour words.
#define GIVEN_LUMA
#define PACKED_COLOR
#include "FxaaPass1.hlsli"
