// The exposed luminance as grey (FXAA debug on the HDR path), packed.
#define ROLE_LUMA_HDR
#define PACKED_COLOR
#include "ToneMapPass.hlsli"
