#include "ColorSpaceUtility.hlsli"
#include "PresentRS.hlsli"

Texture2D<float3> ColorTex : register(t0);

float3 main(float4 position : SV_Position, float2 TexCoord : TexCoord0) : SV_Target0
{
    return ApplySRGBCurve(ColorTex.Sample(LinearClampSampler, TexCoord));
}
