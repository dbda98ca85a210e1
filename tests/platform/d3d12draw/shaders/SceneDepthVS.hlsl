// The depth pass of the scene: the mesh vertex through the pass matrix,
// stored row by row and applied to the row vector (position, 1).
cbuffer CameraConstant : register(b0)
{
    row_major float4x4 modelToProjection;
};

struct VSOut
{
    float4 position : SV_Position;
    float2 texCoord : TexCoord0;
};

VSOut main(float3 position : POSITION, float2 texCoord : TEXCOORD)
{
    VSOut o;
    o.position = mul(float4(position, 1.0f), modelToProjection);
    o.texCoord = texCoord;
    return o;
}
