// Tone map for an SDR display, in place in "Main Color Buffer".
#define ROLE_TONE_MAP
#include "ToneMapPass.hlsli"
