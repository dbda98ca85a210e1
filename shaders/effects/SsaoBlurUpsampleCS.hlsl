// Blur and upsample of one low-resolution result.
#include "SsaoBlurUpsample.hlsli"
