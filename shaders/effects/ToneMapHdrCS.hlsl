// Exposure without the curve for the HDR10 output, in place.
#define ROLE_TONE_MAP_HDR
#include "ToneMapPass.hlsli"
