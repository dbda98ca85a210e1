// Bloom added to the scene colour without HDR processing, in place.
#define ROLE_APPLY_BLOOM
#include "ToneMapPass.hlsli"
