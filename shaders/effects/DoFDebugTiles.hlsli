// Paints every pixel of each queued tile in the colour of its queue.
// Before including: DEBUG_TILE_COLOR.
#include "DoFCommon.hlsli"

StructuredBuffer<uint> WorkQueue : register(t5);
RWTexture2D<float3> DstColor : register(u0);

[numthreads(16, 16, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID)
{
    const uint2 st = UnpackTile(WorkQueue[Gid.x]) * kTileSize + GTid.xy;
    if (all(st < FullDimension))
        DstColor[st] = DEBUG_TILE_COLOR;
}
