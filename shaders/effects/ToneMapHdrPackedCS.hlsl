// Exposure without the curve for the HDR10 output, packed.
#define ROLE_TONE_MAP_HDR
#define PACKED_COLOR
#include "ToneMapPass.hlsli"
