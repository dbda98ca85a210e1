// Second pass of the separable bicubic upsample: filters the intermediate
// along y and encodes to sRGB.
#include "BicubicFilterFunctions.hlsli"
#include "ColorSpaceUtility.hlsli"
#include "PresentRS.hlsli"

Texture2D<float3> ColorTex : register(t0);

float3 main(float4 position : SV_Position, float2 TexCoord : TexCoord0) : SV_Target0
{
    const float t = TexCoord.y * TextureSize.y + 0.5;
    const float i = floor(t);
    const float4 w = GetBicubicFilterWeights(t - i);
    const int4 y = GetBicubicTaps(int(i), TextureSize.y);
    const int x = int(position.x);
    const float3 sum = w.x * ColorTex.Load(int3(x, y.x, 0)) + w.y * ColorTex.Load(int3(x, y.y, 0)) +
                       w.z * ColorTex.Load(int3(x, y.z, 0)) + w.w * ColorTex.Load(int3(x, y.w, 0));
    return ApplySRGBCurve(sum);
}
