// Half-resolution colour weighted by speed: each texel averages its four
// pixels by min(8 |motion|, 1) and keeps a coverage of 0, 1/3, 2/3 or 1, so
// that the blur gathers only what moves.
#include "MotionBlurPrep.hlsli"

Texture2D<float3> ColorBuffer : register(t0);
Texture2D<uint> VelocityBuffer : register(t1);
RWTexture2D<float4> PrepBuffer : register(u0);

void Accumulate(uint2 st, inout float3 color, inout float weight)
{
    const float w = PrepWeight(UnpackVelocity(VelocityBuffer[st]).xy);
    color += ColorBuffer[st] * w;
    weight += w;
}

[numthreads(8, 8, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    const uint2 st = DTid.xy * 2;
    float3 color = 0.0;
    float weight = 0.0;
    Accumulate(st + uint2(1, 0), color, weight);
    Accumulate(st + uint2(0, 0), color, weight);
    Accumulate(st + uint2(0, 1), color, weight);
    Accumulate(st + uint2(1, 1), color, weight);
    PrepBuffer[DTid.xy] = PrepTexel(color, weight);
}
