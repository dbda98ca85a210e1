// The luminance as grey (FXAA debug on the SDR path), in place.
#define ROLE_LUMA_LDR
#include "ToneMapPass.hlsli"
