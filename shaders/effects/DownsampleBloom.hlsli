// The bloom chain below level 1 in one dispatch: each thread takes the mean
// of a 2x2 block of level 1 (a level-2 texel), and a shared-memory cascade
// combines 2x2 blocks of those for each further level. With
// BLOOM_DOWNSAMPLE_FOUR it writes levels 2 to 5; without, levels 3 and 5.
#include "BloomCommon.hlsli"

Texture2D<float3> BloomBuf : register(t0);
RWTexture2D<float3> Result1 : register(u0);
RWTexture2D<float3> Result2 : register(u1);
#ifdef BLOOM_DOWNSAMPLE_FOUR
RWTexture2D<float3> Result3 : register(u2);
RWTexture2D<float3> Result4 : register(u3);
#endif

cbuffer DownsampleConstants : register(b0)
{
    // Still 1 / level 1's size, as the extraction left it.
    float2 g_inverseDimensions;
};

groupshared float3 g_Tile[64];

[numthreads(8, 8, 1)]
void main(uint GI : SV_GroupIndex, uint3 DTid : SV_DispatchThreadID)
{
    // Between the four texels of a 2x2 block, the bilinear sample is their mean.
    const float2 uv = (DTid.xy * 2 + 1) * g_inverseDimensions;
    float3 average = BloomBuf.SampleLevel(BiLinearClamp, uv, 0);
#ifdef BLOOM_DOWNSAMPLE_FOUR
    Result1[DTid.xy] = average;
#endif
    g_Tile[GI] = average;

    GroupMemoryBarrierWithGroupSync();

    // Each stage reads only its own block's entries and writes its block's
    // first, which no other thread of the stage reads.
    if ((GI & 0x9) == 0) { // x and y even: level 3
        average = 0.25 * (g_Tile[GI] + g_Tile[GI + 1] + g_Tile[GI + 8] + g_Tile[GI + 9]);
#ifdef BLOOM_DOWNSAMPLE_FOUR
        Result2[DTid.xy >> 1] = average;
#else
        Result1[DTid.xy >> 1] = average;
#endif
        g_Tile[GI] = average;
    }

    GroupMemoryBarrierWithGroupSync();

    if ((GI & 0x1B) == 0) { // x and y multiples of 4: level 4
#ifdef BLOOM_DOWNSAMPLE_FOUR
        average = 0.25 * (g_Tile[GI] + g_Tile[GI + 2] + g_Tile[GI + 16] + g_Tile[GI + 18]);
        Result3[DTid.xy >> 2] = average;
        g_Tile[GI] = average;
#else
        // Kept as a sum; the last stage divides once.
        g_Tile[GI] = g_Tile[GI] + g_Tile[GI + 2] + g_Tile[GI + 16] + g_Tile[GI + 18];
#endif
    }

    GroupMemoryBarrierWithGroupSync();

    if (GI == 0) { // x and y multiples of 8: level 5
#ifdef BLOOM_DOWNSAMPLE_FOUR
        Result4[DTid.xy >> 3] = 0.25 * (g_Tile[0] + g_Tile[4] + g_Tile[32] + g_Tile[36]);
#else
        Result2[DTid.xy >> 3] = 0.0625 * (g_Tile[0] + g_Tile[4] + g_Tile[32] + g_Tile[36]);
#endif
    }
}
