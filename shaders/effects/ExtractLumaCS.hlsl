// "Luma Buffer" from the scene colour when no bloom extraction fills it:
// four bilinear samples a quarter of a texel around each texel's top-left
// corner.
#include "BloomCommon.hlsli"

Texture2D<float3> SourceTex : register(t0);
StructuredBuffer<float> Exposure : register(t1);
RWTexture2D<uint> LumaResult : register(u0);

cbuffer ExtractLumaConstants : register(b0)
{
    float2 g_inverseOutputSize;
};

[numthreads(8, 8, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    const float2 uv = DTid.xy * g_inverseOutputSize;
    const float2 offset = 0.25 * g_inverseOutputSize;
    const float3 color = SourceTex.SampleLevel(BiLinearClamp, uv + float2(-offset.x, -offset.y), 0) +
                         SourceTex.SampleLevel(BiLinearClamp, uv + float2(offset.x, -offset.y), 0) +
                         SourceTex.SampleLevel(BiLinearClamp, uv + float2(-offset.x, offset.y), 0) +
                         SourceTex.SampleLevel(BiLinearClamp, uv + float2(offset.x, offset.y), 0);
    LumaResult[DTid.xy] =
        HistogramLuma(RGBToLuminance(color), Exposure[kExposureWindowLow], Exposure[kExposureRcpWindowWidth]);
}
