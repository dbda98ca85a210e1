// The half-resolution colour of a queued tile, and each texel's presort
// values (ring coordinate, sample weight, depth). A texel's colour is its
// 2 x 2 block, weighted toward the farthest depth in the slow form; bright
// texels weigh less (anti-sparkle); blurred texels then take in their
// 3 x 3 neighbours, which the slow form weights by depth.
//
// Before including: DOF_PREFILTER_FAST for the bilinear downsample and the
// unweighted neighbours.
#include "DoFCommon.hlsli"

Texture2D<float> LNDepthBuffer : register(t0);
Texture2D<float3> ColorBuffer : register(t2);
StructuredBuffer<uint> WorkQueue : register(t3);
RWTexture2D<float3> PresortBuffer : register(u0);
RWTexture2D<float3> OutputBuffer : register(u1);

// The tile's 8 x 8 texels and a border of one.
static const uint kNeighbourhood = 10;
static const uint kNeighbourhoodSize = kNeighbourhood * kNeighbourhood;

// (s colour, s) as four halves, and the depth.
groupshared uint gs_RG[kNeighbourhoodSize];
groupshared uint gs_BA[kNeighbourhoodSize];
groupshared float gs_Depth[kNeighbourhoodSize];

// The texel is clamped here, not left to the clamp sampler: a neighbour past
// the edge then repeats the edge texel's whole 2 x 2 block, as the main pass's
// clamped reads repeat the edge texel, rather than one corner pixel four times.
void LoadTexel(uint index, int2 origin)
{
    const int2 st = clamp(origin + int2(index % kNeighbourhood, index / kNeighbourhood), 0,
                          int2(HalfDimensionMinusOne));
    // The corner the four full-resolution pixels of the texel share.
    const float2 uv = (2 * st + 1) * RcpBufferDim;
    float4 depths = LNDepthBuffer.GatherRed(ClampSampler, uv);
    depths = clamp(depths, FocalMinDist, FocalMaxDist);
    const float farthest = max(max(depths.x, depths.y), max(depths.z, depths.w));

#ifdef DOF_PREFILTER_FAST
    const float3 color = ColorBuffer.SampleLevel(BilinearSampler, uv, 0);
#else
    const float4 red = ColorBuffer.GatherRed(ClampSampler, uv);
    const float4 green = ColorBuffer.GatherGreen(ClampSampler, uv);
    const float4 blue = ColorBuffer.GatherBlue(ClampSampler, uv);
    // Nearer pixels than the foreground range would bleed over the farthest.
    float4 weights;
    [unroll]
    for (uint i = 0; i < 4; ++i)
        weights[i] = DepthWeight(depths[i], farthest);
    const float3 color = float3(dot(red, weights), dot(green, weights), dot(blue, weights)) /
                         dot(weights, 1.0);
#endif

    const float s = 1.0 / (1.0 + AntiSparkleFilterStrength * Luminance(color));
    gs_RG[index] = PackHalf2(s * color.rg);
    gs_BA[index] = PackHalf2(float2(s * color.b, s));
    gs_Depth[index] = farthest;
}

float4 LoadValue(uint index)
{
    return float4(UnpackHalf2(gs_RG[index]), UnpackHalf2(gs_BA[index]));
}

// A neighbour's share of the 3 x 3 filter, before the edge/corner factor.
float4 Neighbour(uint index, float depth)
{
#ifdef DOF_PREFILTER_FAST
    return LoadValue(index);
#else
    return DepthWeight(gs_Depth[index], depth) * LoadValue(index);
#endif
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
    const float depth = gs_Depth[centre];
    const float coc = ComputeCoC(depth);
    PresortBuffer[st] = float3(max(0.2 * (coc - 1.0), 0.0), 1.0 / (3.14159265 * coc * coc), depth);

    float4 value = LoadValue(centre);
    if (coc >= 1.0 && DisablePreFilter == 0) {
        const uint row = kNeighbourhood;
        const float4 edges = Neighbour(centre - row, depth) + Neighbour(centre + row, depth) +
                             Neighbour(centre - 1, depth) + Neighbour(centre + 1, depth);
        const float4 corners = Neighbour(centre - row - 1, depth) + Neighbour(centre - row + 1, depth) +
                               Neighbour(centre + row - 1, depth) + Neighbour(centre + row + 1, depth);
        value += saturate(coc - 1.0) * (edges + 0.75 * corners);
    }
    OutputBuffer[st] = value.rgb / value.a;
}
