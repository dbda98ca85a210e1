// Blur and upsample of the minimum of two low-resolution results.
#define SSAO_COMBINE
#include "SsaoBlurUpsample.hlsli"
