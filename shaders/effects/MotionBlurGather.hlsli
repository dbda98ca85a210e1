// The gather of the final blur, shared by its compute and pixel forms: pairs
// of prep samples three pixels apart on both sides of the pixel along its
// motion, then one fractional pair, so that the samples reach t steps (half
// the motion, at most 15 pixels) each way.
#ifndef MOTION_BLUR_GATHER_HLSLI
#define MOTION_BLUR_GATHER_HLSLI

#include "MotionBlurVelocity.hlsli"

Texture2D<uint> VelocityBuffer : register(t0);
Texture2D<float4> PrepBuffer : register(t1);
SamplerState LinearSampler : register(s0);

cbuffer c0 : register(b0)
{
    float2 RcpBufferDim;
}

// Slower pixels are left alone.
static const float kMinBlurSpeed = 4.0;

struct MotionBlurSample
{
    float4 accumulated;
    float blend;
};

MotionBlurSample GatherAlongMotion(float2 centre, float2 motion, float speed, float4 accumulated)
{
    const float2 uv = centre * RcpBufferDim;
    const float steps = min(speed / 6.0, 5.0);
    const float2 stepUv = 3.0 * motion / speed * RcpBufferDim;

    float n = 1.0;
    for (; n < steps; n += 1.0) {
        accumulated += PrepBuffer.SampleLevel(LinearSampler, uv + n * stepUv, 0);
        accumulated += PrepBuffer.SampleLevel(LinearSampler, uv - n * stepUv, 0);
    }
    const float fraction = (steps + 1.0) - ceil(steps);
    const float reach = (n - 1.0) + fraction;
    accumulated += fraction * PrepBuffer.SampleLevel(LinearSampler, uv + reach * stepUv, 0);
    accumulated += fraction * PrepBuffer.SampleLevel(LinearSampler, uv - reach * stepUv, 0);

    MotionBlurSample result;
    result.accumulated = accumulated;
    result.blend = min(speed / 32.0, 1.0);
    return result;
}

#endif
