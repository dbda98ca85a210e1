// The exposed luminance as grey (FXAA debug on the HDR path), in place.
#define ROLE_LUMA_HDR
#include "ToneMapPass.hlsli"
