// Per tile, over its 3 x 3 neighbourhood of tiles: the largest circle of
// confusion m, the nearest depth n inside the focal band and the sample
// density d of the rings that n's blur covers. A tile that blurs (m >= 1)
// joins the work queue when the neighbourhood's depths spread further than
// the foreground range, else the fast queue.
#include "DoFCommon.hlsli"

Texture2D<float3> InputClass : register(t0);
RWTexture2D<float3> TileClass : register(u0);
AppendStructuredBuffer<uint> WorkQueue : register(u1);
AppendStructuredBuffer<uint> FastQueue : register(u2);

// The group's 8 x 8 tiles and a border of one.
static const uint kNeighbourhood = 10;
static const uint kNeighbourhoodSize = kNeighbourhood * kNeighbourhood;

groupshared float gs_MaxCoC[kNeighbourhoodSize];
groupshared float gs_MinDepth[kNeighbourhoodSize];
groupshared float gs_MaxDepth[kNeighbourhoodSize];

void LoadTile(uint index, int2 origin)
{
    const int2 tile = origin + int2(index % kNeighbourhood, index / kNeighbourhood);
    const float3 values = InputClass[clamp(tile, 0, int2(TiledDimension) - 1)];
    gs_MaxCoC[index] = values.x;
    gs_MinDepth[index] = values.y;
    gs_MaxDepth[index] = values.z;
}

// The rings of samples a blur of radius k covers, and the centre.
float SampleCount(float k)
{
    const float q = 0.2 * (k - 1.0);
    return 1.0 + 8.0 * saturate(q) + 16.0 * saturate(q - 1.0) + 24.0 * max(q - 2.0, 0.0);
}

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID, uint GI : SV_GroupIndex,
          uint3 DTid : SV_DispatchThreadID)
{
    const int2 origin = int2(Gid.xy * 8) - 1;
    LoadTile(GI, origin);
    if (GI < kNeighbourhoodSize - 64)
        LoadTile(GI + 64, origin);
    // Every thread loads its share first: a thread past the grid's edge
    // still fills entries its neighbours read.
    GroupMemoryBarrierWithGroupSync();
    if (any(DTid.xy >= TiledDimension))
        return;

    float maxCoC = 0.0;
    float minDepth = 1.0;
    float maxDepth = 0.0;
    const uint centre = (GTid.y + 1) * kNeighbourhood + GTid.x + 1;
    [unroll]
    for (int y = -1; y <= 1; ++y) {
        [unroll]
        for (int x = -1; x <= 1; ++x) {
            const uint index = uint(int(centre) + y * int(kNeighbourhood) + x);
            maxCoC = max(maxCoC, gs_MaxCoC[index]);
            minDepth = min(minDepth, gs_MinDepth[index]);
            maxDepth = max(maxDepth, gs_MaxDepth[index]);
        }
    }
    minDepth = ClampToFocalBand(minDepth);

    const float k = ComputeCoC(minDepth);
    const float density = 2.0 * 3.14159265 * k * k / SampleCount(k);
    TileClass[DTid.xy] = float3(maxCoC, minDepth, density);

    if (maxCoC < 1.0)
        return;
    if (ClampToFocalBand(maxDepth) - minDepth > ForegroundRange)
        WorkQueue.Append(PackTile(DTid.xy));
    else
        FastQueue.Append(PackTile(DTid.xy));
}
