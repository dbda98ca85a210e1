// First pass of the separable bicubic upsample: filters along x into the
// display-width, native-height intermediate (linear, not encoded).
#include "BicubicFilterFunctions.hlsli"
#include "PresentRS.hlsli"

Texture2D<float3> ColorTex : register(t0);

float3 main(float4 position : SV_Position, float2 TexCoord : TexCoord0) : SV_Target0
{
    const float t = TexCoord.x * TextureSize.x + 0.5;
    const float i = floor(t);
    const float4 w = GetBicubicFilterWeights(t - i);
    const int4 x = GetBicubicTaps(int(i), TextureSize.x);
    const int y = int(position.y);
    return w.x * ColorTex.Load(int3(x.x, y, 0)) + w.y * ColorTex.Load(int3(x.y, y, 0)) +
           w.z * ColorTex.Load(int3(x.z, y, 0)) + w.w * ColorTex.Load(int3(x.w, y, 0));
}
