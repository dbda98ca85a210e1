// The luminance as grey (FXAA debug on the SDR path), packed.
#define ROLE_LUMA_LDR
#define PACKED_COLOR
#include "ToneMapPass.hlsli"
