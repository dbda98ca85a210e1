// Bilinear upsample with an unsharp cross of four taps; the weights sum to 1.
#include "ColorSpaceUtility.hlsli"
#include "PresentRS.hlsli"

Texture2D<float3> ColorTex : register(t0);

cbuffer Constants : register(b0)
{
    float2 UVOffset0;
    float2 UVOffset1;
    float WA;
    float WB;
};

float3 main(float4 position : SV_Position, float2 TexCoord : TexCoord0) : SV_Target0
{
    const float3 c = ColorTex.Sample(LinearClampSampler, TexCoord);
    const float3 n1 = ColorTex.Sample(LinearClampSampler, TexCoord + UVOffset0);
    const float3 n2 = ColorTex.Sample(LinearClampSampler, TexCoord - UVOffset0);
    const float3 n3 = ColorTex.Sample(LinearClampSampler, TexCoord + UVOffset1);
    const float3 n4 = ColorTex.Sample(LinearClampSampler, TexCoord - UVOffset1);
    return ApplySRGBCurve(WB * c - WA * (n1 + n2 + n3 + n4));
}
