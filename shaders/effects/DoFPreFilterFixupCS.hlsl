// Fix-up tiles: the plain half-resolution colour, and presort values that
// add nothing to a neighbour's rings.
#include "DoFCommon.hlsli"

Texture2D<float> LNDepthBuffer : register(t0);
Texture2D<float3> ColorBuffer : register(t2);
StructuredBuffer<uint> WorkQueue : register(t3);
RWTexture2D<float3> PresortBuffer : register(u0);
RWTexture2D<float3> OutputBuffer : register(u1);

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID)
{
    const uint2 st = UnpackTile(WorkQueue[Gid.x]) * kHalfTileSize + GTid.xy;
    if (any(st > HalfDimensionMinusOne))
        return;

    // The top-left pixel of the texel's 2 x 2 block.
    const float depth = LNDepthBuffer.SampleLevel(PointSampler, (2 * st + 0.5) * RcpBufferDim, 0);
    PresortBuffer[st] = float3(0.0, 1.0, depth);
    OutputBuffer[st] = ColorBuffer.SampleLevel(BilinearSampler, (2 * st + 1) * RcpBufferDim, 0);
}
