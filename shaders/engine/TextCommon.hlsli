// The pixel constants and the coverage both text pixel shaders share.
#ifndef TEXT_COMMON_HLSLI
#define TEXT_COMMON_HLSLI

#include "TextRS.hlsli"

cbuffer cbFontParams : register(b0)
{
    float4 Color;         // premultiplied
    float2 ShadowOffset;  // in texture coordinates
    float ShadowHardness; // sharpness of the shadow's edge relative to the text's
    float ShadowOpacity;
    float HeightRange;    // the distance texture's full range in target pixels
};

Texture2D<float> SignedDistanceFieldTex : register(t0);
SamplerState LinearSampler : register(s0);

// Coverage from the distance: a one-pixel ramp across the outline when
// `range` is the distance range in pixels.
float Coverage(float2 texCoord, float range)
{
    const float distance = SignedDistanceFieldTex.Sample(LinearSampler, texCoord);
    return saturate((distance - 0.5) * range + 0.5);
}

#endif
