// The graph's backdrop: one strip quad over the viewport.
#include "GraphCommon.hlsli"

GraphVertex main(uint vertexID : SV_VertexID)
{
    const float2 corner = float2(vertexID & 1, vertexID >> 1);
    GraphVertex output;
    output.Position = float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
    output.Color = float4(Color * Opacity, Opacity);
    return output;
}
