// A triangle in the top-left corner, counter-clockwise on screen: (-1, 1)
// is the top-left corner, (-1, 0) half-way down the left edge, (0, 1)
// half-way along the top edge.
float4 main(uint id : SV_VertexID) : SV_Position
{
    const float2 corners[3] = {float2(-1.0, 1.0), float2(-1.0, 0.0), float2(0.0, 1.0)};
    return float4(corners[id], 0.5, 1.0);
}
