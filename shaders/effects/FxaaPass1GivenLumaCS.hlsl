// FXAA pass 1, luma gathered from "Luminance".
#define GIVEN_LUMA
#include "FxaaPass1.hlsli"
