// Fix-up tiles: the prefiltered colour unblurred, fully covered.
#include "DoFCommon.hlsli"

Texture2D<float3> ColorBuffer : register(t0);
StructuredBuffer<uint> WorkQueue : register(t3);
RWTexture2D<float3> OutputColor : register(u0);
RWTexture2D<float> OutputAlpha : register(u1);

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID)
{
    const uint2 st = UnpackTile(WorkQueue[Gid.x]) * kHalfTileSize + GTid.xy;
    if (any(st > HalfDimensionMinusOne))
        return;
    OutputColor[st] = ColorBuffer[st];
    OutputAlpha[st] = 1.0;
}
