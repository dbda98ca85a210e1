// Inputs matched by semantic, a built-in input that is no attribute, and an output.
struct VertexInput
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TexCoord1;
    uint4 bones : BLENDINDICES;
    uint instance : SV_InstanceID;
};

struct VertexOutput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VertexOutput main(VertexInput v)
{
    VertexOutput o;
    o.position = float4(v.position + v.normal + float(v.bones.x + v.instance), 1.0);
    o.uv = v.uv0 + v.uv1;
    return o;
}
