// Native size equals display size: a texel-exact copy, sRGB-encoded.
#include "ColorSpaceUtility.hlsli"
#include "PresentRS.hlsli"

Texture2D<float3> ColorTex : register(t0);

float3 main(float4 position : SV_Position) : SV_Target0
{
    return ApplySRGBCurve(ColorTex[uint2(position.xy)]);
}
