// Input layout matched by semantic; b0 seen by the vertex shader only.
cbuffer VertexParams : register(b0)
{
    float DepthOffset;
};

struct VSOut
{
    float4 position : SV_Position;
    float4 color : COLOR;
};

VSOut main(float4 color : COLOR, float3 position : POSITION)
{
    VSOut o;
    o.position = float4(position.xy, position.z + DepthOffset, 1.0f);
    o.color = color;
    return o;
}
