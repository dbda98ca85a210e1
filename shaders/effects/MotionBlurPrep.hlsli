// The weighting of the half-resolution prep buffer, shared by its builds.
#ifndef MOTION_BLUR_PREP_HLSLI
#define MOTION_BLUR_PREP_HLSLI

#include "MotionBlurVelocity.hlsli"

// An eighth of a pixel per frame already counts as fully moving.
float PrepWeight(float2 motion)
{
    return min(8.0 * length(motion), 1.0);
}

float4 PrepTexel(float3 color, float weight)
{
    const float total = weight + 0.0001;
    const float coverage = floor(0.75 * total) / 3.0;
    return float4(color / total * coverage, coverage);
}

#endif
