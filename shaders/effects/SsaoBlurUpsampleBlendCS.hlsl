// Blur and upsample of one low-resolution result, times the high resolution's own.
#define SSAO_BLEND
#include "SsaoBlurUpsample.hlsli"
