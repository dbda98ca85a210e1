// One triangle over the whole viewport at depth 0.5, from the vertex index
// alone: the layer draws it once per fixed-point depth format to measure the
// device's unit of constant depth bias (DepthBiasUnits.h).
float4 main(uint vertex : SV_VertexID) : SV_Position
{
    const float2 corner = float2((vertex << 1) & 2, vertex & 2);
    return float4(corner * 2.0f - 1.0f, 0.5f, 1.0f);
}
