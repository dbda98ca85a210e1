// The gather blur of a queued tile at half resolution: the centre and up to
// three rings of samples from a shared 24 x 24 texel tile (the tile and an
// apron of 8, clamped to the image). The full form keeps a background and
// a foreground sum apart, weighting each sample by its presort weight and
// its ring coverage, and blends them by the foreground's coverage; the fast
// form averages the rings with weights from the tile's largest blur.
//
// Before including: DOF_MAIN_FAST for the fast form, DOF_MAIN_DEBUG to
// write what DebugMode selects.
#include "DoFCommon.hlsli"

Texture2D<float3> ColorBuffer : register(t0);
Texture2D<float3> PresortBuffer : register(t1);
Texture2D<float3> TileClass : register(t2);
StructuredBuffer<uint> WorkQueue : register(t3);
RWTexture2D<float3> OutputColor : register(u0);
RWTexture2D<float> OutputAlpha : register(u1);

static const uint kApron = 8;
static const uint kSharedWidth = kHalfTileSize + 2 * kApron;
static const uint kSharedSize = kSharedWidth * kSharedWidth;

static const int2 kRing1[8] = {int2(-3, 0), int2(3, 0), int2(0, -3), int2(0, 3),
                               int2(-2, -2), int2(2, -2), int2(-2, 2), int2(2, 2)};
static const int2 kRing2[16] = {int2(-6, 0), int2(6, 0), int2(0, -6), int2(0, 6),
                                int2(-4, -4), int2(4, -4), int2(-4, 4), int2(4, 4),
                                int2(-5, -2), int2(5, -2), int2(-5, 2), int2(5, 2),
                                int2(-2, -5), int2(2, -5), int2(-2, 5), int2(2, 5)};
static const int2 kRing3[24] = {int2(-8, 0), int2(8, 0), int2(0, -8), int2(0, 8),
                                int2(-8, -2), int2(8, -2), int2(-8, 2), int2(8, 2),
                                int2(-2, -8), int2(2, -8), int2(-2, 8), int2(2, 8),
                                int2(-7, -4), int2(7, -4), int2(-7, 4), int2(7, 4),
                                int2(-4, -7), int2(4, -7), int2(-4, 7), int2(4, 7),
                                int2(-6, -6), int2(6, -6), int2(-6, 6), int2(6, 6)};

// The sample as four halves: the full form's colour and alpha times its
// weight; the fast form's plain colour.
groupshared uint gs_RG[kSharedSize];
groupshared uint gs_BA[kSharedSize];
#ifndef DOF_MAIN_FAST
groupshared float gs_Ring[kSharedSize];
groupshared float gs_Foreground[kSharedSize];
#endif

float4 SampleValue(uint index)
{
    return float4(UnpackHalf2(gs_RG[index]), UnpackHalf2(gs_BA[index]));
}

uint SharedIndex(uint2 position, int2 offset)
{
    return uint(int(position.y) + offset.y) * kSharedWidth + uint(int(position.x) + offset.x);
}

// tileClass: (largest CoC m, nearest depth n, sample density d).
void LoadTexel(uint index, int2 origin, float3 tileClass)
{
    const int2 st = clamp(origin + int2(index % kSharedWidth, index / kSharedWidth), 0,
                          int2(HalfDimensionMinusOne));
    const float3 color = ColorBuffer[st];
#ifdef DOF_MAIN_FAST
    gs_RG[index] = PackHalf2(color.rg);
    gs_BA[index] = PackHalf2(float2(color.b, 1.0));
#else
    const float3 presort = PresortBuffer[st];
    const float weight = presort.y * tileClass.z;
    gs_RG[index] = PackHalf2(color.rg * weight);
    gs_BA[index] = PackHalf2(float2(color.b * weight, weight));
    gs_Ring[index] = presort.x;
    gs_Foreground[index] = 1.0 - saturate((presort.z - tileClass.y) * RcpForegroundRange - 1.0);
#endif
}

#ifndef DOF_MAIN_FAST
struct Sums {
    float4 background;
    float4 foreground;
};

void AddRing(inout Sums sums, uint2 position, int2 offset, float ring)
{
    const uint index = SharedIndex(position, offset);
    const float4 value = SampleValue(index);
    const float coverage = saturate(gs_Ring[index] - ring + 1.0);
    const float g = gs_Foreground[index];
    sums.background += (1.0 - g) * coverage * value;
    sums.foreground += g * coverage * value;
}
#endif

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID, uint GI : SV_GroupIndex)
{
    const uint2 tile = UnpackTile(WorkQueue[Gid.x]);
    const float3 tileClass = TileClass[tile];
    const int2 origin = int2(tile * kHalfTileSize) - int(kApron);
    [unroll]
    for (uint i = 0; i < kSharedSize / 64; ++i)
        LoadTexel(GI + 64 * i, origin, tileClass);
    GroupMemoryBarrierWithGroupSync();

    const uint2 st = tile * kHalfTileSize + GTid.xy;
    if (any(st > HalfDimensionMinusOne))
        return;

    const uint2 position = GTid.xy + kApron;
    const float excess = tileClass.x - 1.0;
#ifdef DOF_MAIN_FAST
    const float w1 = saturate(0.2 * excess);
    const float w2 = saturate(0.2 * excess - 1.0);
    const float w3 = saturate(0.2 * excess - 2.0);
    float3 ring1 = 0.0, ring2 = 0.0, ring3 = 0.0;
    [unroll]
    for (uint a = 0; a < 8; ++a)
        ring1 += SampleValue(SharedIndex(position, kRing1[a])).rgb;
    if (excess > 5.0) {
        [unroll]
        for (uint b = 0; b < 16; ++b)
            ring2 += SampleValue(SharedIndex(position, kRing2[b])).rgb;
    }
    if (excess > 10.0) {
        [unroll]
        for (uint c = 0; c < 24; ++c)
            ring3 += SampleValue(SharedIndex(position, kRing3[c])).rgb;
    }
    const float3 centre = SampleValue(SharedIndex(position, 0)).rgb;
    OutputColor[st] = (centre + w1 * ring1 + w2 * ring2 + w3 * ring3) / (1.0 + 8.0 * w1 + 16.0 * w2 + 24.0 * w3);
    OutputAlpha[st] = 1.0;
#else
    const uint centre = SharedIndex(position, 0);
    const float4 centreValue = SampleValue(centre);
    const float centreForeground = gs_Foreground[centre];
    Sums sums;
    sums.background = (1.01 - centreForeground) * centreValue;
    sums.foreground = centreForeground * centreValue;
    [unroll]
    for (uint a = 0; a < 8; ++a)
        AddRing(sums, position, kRing1[a], 1.0);
    if (excess > 5.0) {
        [unroll]
        for (uint b = 0; b < 16; ++b)
            AddRing(sums, position, kRing2[b], 2.0);
    }
    if (excess > 10.0) {
        [unroll]
        for (uint c = 0; c < 24; ++c)
            AddRing(sums, position, kRing3[c], 3.0);
    }

    const float3 background = sums.background.rgb / (sums.background.a + 0.00001);
    const float3 foreground = sums.foreground.rgb / (sums.foreground.a + 0.00001);
    const float alpha = saturate(sums.foreground.a);
    float3 color = lerp(background, foreground, alpha);
    float outputAlpha = 0.5 + 0.5 * alpha;
#ifdef DOF_MAIN_DEBUG
    if (DebugMode == 1)
        color = foreground;
    else if (DebugMode == 2)
        color = background;
    else if (DebugMode == 3)
        color = alpha;
    if (DebugMode >= 1 && DebugMode <= 3)
        outputAlpha = 1.0;
#endif
    OutputColor[st] = color;
    OutputAlpha[st] = outputAlpha;
#endif
}
