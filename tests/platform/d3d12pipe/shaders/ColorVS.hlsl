// Inputs from the input assembler by semantic; b0 is seen by this stage only
// (a root CBV) while b1 is shared with the pixel stage.
cbuffer Transform : register(b0)
{
    float4 Offset;
};
cbuffer Shared : register(b1)
{
    float4 Scale;
};

struct VertexInput
{
    float3 position : POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD1;
};

struct VertexOutput
{
    float4 position : SV_Position;
    float2 uv0 : TEXCOORD0;
    float4 color : COLOR;
    float2 uv1 : TEXCOORD1;
};

VertexOutput main(VertexInput v)
{
    VertexOutput o;
    o.position = float4(v.position, 1.0) * Scale + Offset;
    o.uv0 = v.uv;
    o.color = v.color;
    o.uv1 = v.uv * 2.0;
    return o;
}
