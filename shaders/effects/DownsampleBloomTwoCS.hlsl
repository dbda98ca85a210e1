// Levels 3 and 5 of the bloom chain for the reduced path: the cascade of the
// four-level downsample, writing only every other level.
#include "BloomCommon.hlsli"

Texture2D<float3> BloomBuf : register(t0);
RWTexture2D<float3> Result1 : register(u0);
RWTexture2D<float3> Result2 : register(u1);

cbuffer DownsampleConstants : register(b0)
{
    // Still 1 / level 1's size, as the extraction left it.
    float2 g_inverseDimensions;
};

groupshared float3 g_Tile[64];

[numthreads(8, 8, 1)]
void main(uint GI : SV_GroupIndex, uint3 DTid : SV_DispatchThreadID)
{
    const float2 uv = (DTid.xy * 2 + 1) * g_inverseDimensions;
    float3 average = BloomBuf.SampleLevel(BiLinearClamp, uv, 0);
    g_Tile[GI] = average;

    GroupMemoryBarrierWithGroupSync();

    if ((GI & 0x9) == 0) { // x and y even: level 3
        average = 0.25 * (g_Tile[GI] + g_Tile[GI + 1] + g_Tile[GI + 8] + g_Tile[GI + 9]);
        Result1[DTid.xy >> 1] = average;
        g_Tile[GI] = average;
    }

    GroupMemoryBarrierWithGroupSync();

    if ((GI & 0x1B) == 0) { // x and y multiples of 4: level 4, kept as a sum
        g_Tile[GI] = g_Tile[GI] + g_Tile[GI + 2] + g_Tile[GI + 16] + g_Tile[GI + 18];
    }

    GroupMemoryBarrierWithGroupSync();

    if (GI == 0) { // x and y multiples of 8: level 5
        average = 0.0625 * (g_Tile[0] + g_Tile[4] + g_Tile[32] + g_Tile[36]);
        Result2[DTid.xy >> 3] = average;
    }
}
