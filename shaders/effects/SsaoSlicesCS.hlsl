// Occlusion of a level from its 16 de-interleaved depth slices.
#define SSAO_SLICES
#include "SsaoOcclusion.hlsli"
