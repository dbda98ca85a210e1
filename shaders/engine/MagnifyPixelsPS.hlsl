// Enlarges the centre of the already encoded image with point sampling.
#include "PresentRS.hlsli"

Texture2D<float3> ColorTex : register(t0);

cbuffer Constants : register(b0)
{
    float ScaleFactor;
};

float3 main(float4 position : SV_Position, float2 TexCoord : TexCoord0) : SV_Target0
{
    return ColorTex.Sample(PointClampSampler, (TexCoord - 0.5) * ScaleFactor + 0.5);
}
