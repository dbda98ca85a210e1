// The half-resolution blur blended into the full-resolution colour of a
// queued tile, by the pixel's own circle of confusion and, behind the
// tile's nearest depth, by the foreground's coverage. Loads the typed
// R11G11B10 colour in place.
#include "DoFCommon.hlsli"

Texture2D<float3> DoFColorBuffer : register(t0);
Texture2D<float> DoFAlphaBuffer : register(t1);
Texture2D<float3> TileClass : register(t2);
Texture2D<float> LNFullDepth : register(t3);
StructuredBuffer<uint> WorkQueue : register(t4);
[[spv::format_r11fg11fb10f]] RWTexture2D<float3> DstColor : register(u0);

[numthreads(16, 16, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID)
{
    const uint2 tile = UnpackTile(WorkQueue[Gid.x]);
    const uint2 st = tile * kTileSize + GTid.xy;
    if (any(st >= FullDimension))
        return;

    const float3 sharp = DstColor[st];
    const float depth = LNFullDepth[st];
    const float nearest = TileClass[tile].y;

    const float ownBlur = saturate((ComputeCoC(depth) - 1.0) * 0.666666687);
    const float behind = saturate((depth - nearest) * RcpForegroundRange - 1.0);

    const float2 uv = (st + 0.5) * RcpBufferDim;
    const float alpha = DoFAlphaBuffer.SampleLevel(BilinearSampler, uv, 0);
    const float3 blur = DoFColorBuffer.SampleLevel(BilinearSampler, uv, 0);

    const float t = ownBlur + behind * alpha * (1.0 - ownBlur);
    DstColor[st] = lerp(sharp, blur, t);
}
