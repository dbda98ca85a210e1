// Prep and camera velocity in one pass: the depth of each of a texel's four
// pixels is reprojected, its velocity stored, and its colour weighted by it.
#include "MotionBlurPrep.hlsli"

Texture2D<float3> ColorBuffer : register(t0);
Texture2D<float> DepthBuffer : register(t1);
RWTexture2D<float4> PrepBuffer : register(u0);
RWTexture2D<uint> VelocityBuffer : register(u1);

cbuffer CBuffer : register(b1)
{
    row_major float4x4 CurToPrevXForm;
}

void Accumulate(uint2 st, inout float3 color, inout float weight)
{
    const float2 position = st + 0.5;
    const float depth = DepthBuffer[st];
    const float4 previous = mul(float4(position * depth, 1.0, depth), CurToPrevXForm);
    const float3 velocity = float3(previous.xy / previous.w - position, previous.w - depth);
    VelocityBuffer[st] = PackVelocity(velocity);
    const float w = PrepWeight(velocity.xy);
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
