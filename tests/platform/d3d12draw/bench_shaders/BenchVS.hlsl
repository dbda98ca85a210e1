// One table-bound read per vertex: the draw benchmark's vertex shader.
StructuredBuffer<float4> Positions : register(t0);

float4 main(uint vertex : SV_VertexID) : SV_Position
{
    return Positions[vertex];
}
