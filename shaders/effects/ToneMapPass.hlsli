// One pass over the scene colour with the bloom image added, at render size.
// The including file picks the role and, with PACKED_COLOR, the variant that
// reads the colour as a texture and writes the packed word to "Post Effects
// Buffer" instead of writing "Main Color Buffer" in place:
//   ROLE_TONE_MAP      exposed and tone-mapped, for an SDR display
//   ROLE_TONE_MAP_HDR  exposed only, for the HDR10 output
//   ROLE_LUMA_HDR      the exposed luminance, mapped into [0, 1), as grey
//   ROLE_APPLY_BLOOM   bloom added, nothing else
//   ROLE_LUMA_LDR      the luminance of that, as grey
#include "ToneMapCommon.hlsli"

cbuffer PassConstants : register(b0)
{
    float2 g_RcpBufferDim;
    float g_BloomStrength;
};

#if defined(ROLE_APPLY_BLOOM) || defined(ROLE_LUMA_LDR)
// Without HDR processing the exposure is not read.
Texture2D<float3> Bloom : register(t0);
#else
StructuredBuffer<float> Exposure : register(t0);
Texture2D<float3> Bloom : register(t1);
#endif
SamplerState LinearSampler : register(s0);

#ifdef PACKED_COLOR
Texture2D<float3> SrcColor : register(t2);
[[spv::format_r32ui]] RWTexture2D<uint> DstColor : register(u0);
#else
[[spv::format_r11fg11fb10f]] RWTexture2D<float3> ColorRW : register(u0);
#endif
[[spv::format_r8]] RWTexture2D<float> OutLuma : register(u1);

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    const float2 uv = (id.xy + 0.5) * g_RcpBufferDim;
#ifdef PACKED_COLOR
    float3 color = SrcColor[id.xy];
#else
    float3 color = ColorRW[id.xy];
#endif
    color += g_BloomStrength * Bloom.SampleLevel(LinearSampler, uv, 0);

#if defined(ROLE_TONE_MAP)
    const float3 result = ToneMap(color * Exposure[0]);
    const float luma = LogLuma(RGBToLuminance(result));
#elif defined(ROLE_TONE_MAP_HDR)
    const float3 result = color * Exposure[0];
    const float luma = LogLuma(ToneMapLuma(RGBToLuminance(result)));
#elif defined(ROLE_LUMA_HDR)
    const float grey = ToneMapLuma(RGBToLuminance(color * Exposure[0]));
    const float3 result = grey;
    const float luma = LogLuma(grey);
#elif defined(ROLE_APPLY_BLOOM)
    const float3 result = color;
    const float luma = LogLuma(RGBToLuminance(color));
#elif defined(ROLE_LUMA_LDR)
    const float y = RGBToLuminance(color);
    const float3 result = y;
    const float luma = LogLuma(y);
#else
#error "no role"
#endif

#ifdef PACKED_COLOR
    DstColor[id.xy] = PackR11G11B10(result);
#else
    ColorRW[id.xy] = result;
#endif
    OutLuma[id.xy] = luma;
}
