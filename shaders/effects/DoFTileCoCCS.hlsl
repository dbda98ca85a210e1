// Per 16 x 16 tile: the largest circle of confusion and the nearest and
// farthest depths. Each thread takes a 2 x 2 block; the group reduces the
// 64 blocks.
#include "DoFCommon.hlsli"

Texture2D<float> LNDepthBuffer : register(t0);
RWTexture2D<float3> TileClass : register(u0);

static const uint kThreads = 64;

groupshared float gs_MaxCoC[kThreads];
groupshared float gs_MinDepth[kThreads];
groupshared float gs_MaxDepth[kThreads];

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint GI : SV_GroupIndex, uint3 DTid : SV_DispatchThreadID)
{
    // The gather's corner lies between the four pixels of the block; past
    // the image's edge the clamp repeats its last pixels.
    const float4 depths = LNDepthBuffer.GatherRed(ClampSampler, (2 * DTid.xy + 1) * RcpBufferDim);
    gs_MinDepth[GI] = min(min(depths.x, depths.y), min(depths.z, depths.w));
    gs_MaxDepth[GI] = max(max(depths.x, depths.y), max(depths.z, depths.w));
    gs_MaxCoC[GI] = max(max(ComputeCoC(depths.x), ComputeCoC(depths.y)),
                        max(ComputeCoC(depths.z), ComputeCoC(depths.w)));
    GroupMemoryBarrierWithGroupSync();

    [unroll]
    for (uint offset = kThreads / 2; offset > 0; offset >>= 1) {
        if (GI < offset) {
            gs_MinDepth[GI] = min(gs_MinDepth[GI], gs_MinDepth[GI + offset]);
            gs_MaxDepth[GI] = max(gs_MaxDepth[GI], gs_MaxDepth[GI + offset]);
            gs_MaxCoC[GI] = max(gs_MaxCoC[GI], gs_MaxCoC[GI + offset]);
        }
        GroupMemoryBarrierWithGroupSync();
    }

    if (GI == 0)
        TileClass[Gid.xy] = float3(gs_MaxCoC[0], gs_MinDepth[0], gs_MaxDepth[0]);
}
