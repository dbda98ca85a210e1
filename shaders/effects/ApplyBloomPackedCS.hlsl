// Bloom added to the scene colour without HDR processing, packed.
#define ROLE_APPLY_BLOOM
#define PACKED_COLOR
#include "ToneMapPass.hlsli"
