// The sky's cube map looked up along the interpolated sphere point.
#include "SkyCommon.hlsli"

TextureCube<float3> g_sky : register(t0);
SamplerState LinearClampSampler : register(s0);

float4 main(SkyVertex input) : SV_Target0
{
    return float4(g_sky.Sample(LinearClampSampler, input.direction), 1.0);
}
