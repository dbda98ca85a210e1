// One step of the bloom chain's walk up: this level's down-sampled image
// blended towards the blurred level below, then blurred.
#include "BloomCommon.hlsli"

Texture2D<float3> HigherResBuf : register(t0);
Texture2D<float3> LowerResBuf : register(t1);

cbuffer UpsampleConstants : register(b0)
{
    float2 g_inverseDimensions;
    float g_upsampleBlendFactor;
};

float3 ApronValue(int2 texel)
{
    // Outside the level the load gives 0 and the border sampler black.
    const float3 higher = HigherResBuf.Load(int3(texel, 0));
    const float3 lower = LowerResBuf.SampleLevel(LinearBorder, (float2(texel) + 0.5) * g_inverseDimensions, 0);
    return higher + g_upsampleBlendFactor * (lower - higher);
}

#include "BloomBlur.hlsli"
