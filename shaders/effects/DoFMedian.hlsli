// A 3 x 3 median of the blurred colour by luminance, which keeps the blur
// and drops lone bright or dark texels. Each texel of the shared 10 x 10
// tile gets a key, the bits of Y + 1 (positive, so they order as the float
// does) with the low 8 bits replaced by the texel's index; the median key
// names the texel whose colour, and alpha, is written.
//
// Before including: DOF_MEDIAN_ALPHA to write the median of the alphas
// instead.
#include "DoFCommon.hlsli"

Texture2D<float3> InputColor : register(t0);
Texture2D<float> InputAlpha : register(t1);
StructuredBuffer<uint> WorkQueue : register(t2);
RWTexture2D<float3> OutputColor : register(u0);
RWTexture2D<float> OutputAlpha : register(u1);

static const uint kNeighbourhood = 10;
static const uint kNeighbourhoodSize = kNeighbourhood * kNeighbourhood;

groupshared uint gs_Key[kNeighbourhoodSize];
groupshared uint gs_RG[kNeighbourhoodSize];
groupshared float gs_B[kNeighbourhoodSize];
groupshared float gs_Alpha[kNeighbourhoodSize];

void LoadTexel(uint index, int2 origin)
{
    const int2 st = clamp(origin + int2(index % kNeighbourhood, index / kNeighbourhood), 0,
                          int2(HalfDimensionMinusOne));
    const float3 color = InputColor[st];
    gs_Key[index] = (asuint(Luminance(color) + 1.0) & ~0xFFu) | index;
    gs_RG[index] = PackHalf2(color.rg);
    gs_B[index] = color.b;
    gs_Alpha[index] = InputAlpha[st];
}

uint Median3(uint a, uint b, uint c)
{
    return max(min(a, b), min(max(a, b), c));
}

float Median3(float a, float b, float c)
{
    return max(min(a, b), min(max(a, b), c));
}

// The median of a 3 x 3 block is the median of the largest row minimum, the
// median row median and the smallest row maximum.
uint MedianKey(uint centre)
{
    uint lows = 0, mids[3], highs = 0xFFFFFFFF;
    [unroll]
    for (uint row = 0; row < 3; ++row) {
        const uint at = centre + row * kNeighbourhood - kNeighbourhood;
        const uint a = gs_Key[at - 1], b = gs_Key[at], c = gs_Key[at + 1];
        lows = max(lows, min(a, min(b, c)));
        mids[row] = Median3(a, b, c);
        highs = min(highs, max(a, max(b, c)));
    }
    return Median3(lows, Median3(mids[0], mids[1], mids[2]), highs);
}

float MedianAlpha(uint centre)
{
    float lows = 0.0, mids[3], highs = 1.0;
    [unroll]
    for (uint row = 0; row < 3; ++row) {
        const uint at = centre + row * kNeighbourhood - kNeighbourhood;
        const float a = gs_Alpha[at - 1], b = gs_Alpha[at], c = gs_Alpha[at + 1];
        lows = max(lows, min(a, min(b, c)));
        mids[row] = Median3(a, b, c);
        highs = min(highs, max(a, max(b, c)));
    }
    return Median3(lows, Median3(mids[0], mids[1], mids[2]), highs);
}

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID, uint GI : SV_GroupIndex)
{
    const uint2 tile = UnpackTile(WorkQueue[Gid.x]);
    const int2 origin = int2(tile * kHalfTileSize) - 1;
    LoadTexel(GI, origin);
    if (GI < kNeighbourhoodSize - 64)
        LoadTexel(GI + 64, origin);
    GroupMemoryBarrierWithGroupSync();

    const uint2 st = tile * kHalfTileSize + GTid.xy;
    if (any(st > HalfDimensionMinusOne))
        return;

    const uint centre = (GTid.y + 1) * kNeighbourhood + GTid.x + 1;
    const uint chosen = MedianKey(centre) & 0xFF;
    OutputColor[st] = float3(UnpackHalf2(gs_RG[chosen]), gs_B[chosen]);
#ifdef DOF_MEDIAN_ALPHA
    OutputAlpha[st] = MedianAlpha(centre);
#else
    OutputAlpha[st] = gs_Alpha[chosen];
#endif
}
