// One triangle over the whole target, without a vertex buffer: vertices 0, 1
// and 2 land at (-1, 1), (-1, -3) and (3, 1).
#include "SceneCommon.hlsli"

FullScreenVSOutput main(uint vertexID : SV_VertexID)
{
    const float2 uv = float2(vertexID & 2, (vertexID << 1) & 2);
    FullScreenVSOutput output;
    output.position = float4(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 0.0, 1.0);
    output.texCoord = uv;
    return output;
}
