// The bright pass at "Luma Buffer" size: four bilinear samples a quarter of
// an output texel around its centre, each scaled to its part above the
// threshold and weighted down by its luminance, so that one very bright
// texel does not flood its neighbourhood.
#include "BloomCommon.hlsli"

Texture2D<float3> SourceTex : register(t0);
StructuredBuffer<float> Exposure : register(t1);
RWTexture2D<float3> BloomResult : register(u0);
#ifdef BLOOM_WRITE_LUMA
RWTexture2D<uint> LumaResult : register(u1);
#endif

cbuffer BloomExtractConstants : register(b0)
{
    float2 g_inverseOutputSize;
    float g_bloomThreshold;
};

[numthreads(8, 8, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    const float2 uv = (DTid.xy + 0.5) * g_inverseOutputSize;
    const float2 offset = 0.25 * g_inverseOutputSize;
    const float2 offsets[4] = {float2(-offset.x, -offset.y), float2(offset.x, -offset.y),
                               float2(-offset.x, offset.y), float2(offset.x, offset.y)};

#ifdef BLOOM_WRITE_LUMA
    // HDR colour is exposed before it is shown: the threshold is one of the
    // exposed image.
    const float threshold = g_bloomThreshold * Exposure[kExposureRcp];
#else
    const float threshold = g_bloomThreshold;
#endif

    float3 bloom = 0.0;
    float totalWeight = 0.0;
    float luminanceSum = 0.0;
    [unroll]
    for (uint i = 0; i < 4; ++i) {
        const float3 color = SourceTex.SampleLevel(BiLinearClamp, uv + offsets[i], 0);
        const float luma = RGBToLuminance(color);
        luminanceSum += luma;
        // The 0.0001 terms keep black black instead of dividing by zero.
        const float3 bright = color * (max(luma - threshold, 0.0001) / (luma + 0.0001));
        const float weight = 1.0 / (luma + 1.0);
        bloom += weight * bright;
        totalWeight += weight;
    }
    BloomResult[DTid.xy] = bloom / totalWeight;

#ifdef BLOOM_WRITE_LUMA
    LumaResult[DTid.xy] = HistogramLuma(luminanceSum, Exposure[kExposureWindowLow], Exposure[kExposureRcpWindowWidth]);
#endif
}
