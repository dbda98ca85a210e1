// One triangle over the whole viewport at depth 0.5, with TexCoord (0, 0) at
// the viewport's top-left corner and (1, 1) at its bottom-right.
struct VertexOutput
{
    float4 Position : SV_Position;
    float2 TexCoord : TexCoord0;
};

VertexOutput main(uint vertexID : SV_VertexID)
{
    const float u = float(vertexID & 2u);
    const float v = float((vertexID << 1) & 2u);
    VertexOutput output;
    output.Position = float4(2.0 * u - 1.0, 1.0 - 2.0 * v, 0.5, 1.0);
    output.TexCoord = float2(u, v);
    return output;
}
