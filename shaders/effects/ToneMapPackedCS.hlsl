// Tone map for an SDR display, into the packed "Post Effects Buffer".
#define ROLE_TONE_MAP
#define PACKED_COLOR
#include "ToneMapPass.hlsli"
