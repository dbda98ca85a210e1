// The in-focus tiles next to blurred ones: the later passes read their
// half-resolution texels as neighbours, so these get fresh, unblurred ones.
#include "DoFCommon.hlsli"

Texture2D<float3> InputClass : register(t0);
AppendStructuredBuffer<uint> FixupQueue : register(u0);

[numthreads(8, 8, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    const int2 tile = int2(DTid.xy);
    if (any(DTid.xy >= TiledDimension) || InputClass[tile].x >= 1.0)
        return;

    const int2 last = int2(TiledDimension) - 1;
    float maxCoC = 0.0;
    [unroll]
    for (int y = -1; y <= 1; ++y) {
        [unroll]
        for (int x = -1; x <= 1; ++x)
            maxCoC = max(maxCoC, InputClass[clamp(tile + int2(x, y), 0, last)].x);
    }
    if (maxCoC >= 1.0)
        FixupQueue.Append(PackTile(DTid.xy));
}
