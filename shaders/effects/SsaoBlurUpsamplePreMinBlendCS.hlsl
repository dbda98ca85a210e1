// Blur and upsample of the minimum of two low-resolution results, times the
// high resolution's own.
#define SSAO_COMBINE
#define SSAO_BLEND
#include "SsaoBlurUpsample.hlsli"
