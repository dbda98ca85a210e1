// Fix-up tiles: colour and alpha copied.
#include "DoFCommon.hlsli"

Texture2D<float3> InputColor : register(t0);
Texture2D<float> InputAlpha : register(t1);
StructuredBuffer<uint> WorkQueue : register(t2);
RWTexture2D<float3> OutputColor : register(u0);
RWTexture2D<float> OutputAlpha : register(u1);

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID)
{
    const uint2 st = UnpackTile(WorkQueue[Gid.x]) * kHalfTileSize + GTid.xy;
    if (any(st > HalfDimensionMinusOne))
        return;
    OutputColor[st] = InputColor[st];
    OutputAlpha[st] = InputAlpha[st];
}
