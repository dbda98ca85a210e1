// One triangle over the target from the vertex index alone: vertices 0, 1, 2
// land at (-1, 1), (-1, -3) and (3, 1).
struct VSOut
{
    float4 position : SV_Position;
    float2 uv : TexCoord0;
};

VSOut main(uint vertex : SV_VertexID)
{
    VSOut o;
    o.uv = float2(vertex & 2, (vertex << 1) & 2);
    o.position = float4(2.0f * o.uv.x - 1.0f, 1.0f - 2.0f * o.uv.y, 0.0f, 1.0f);
    return o;
}
