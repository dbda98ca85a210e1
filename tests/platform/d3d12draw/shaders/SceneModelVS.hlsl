// The colour passes' vertex shader: the same clip position as the depth pass
// (colour passes test depth for equality), with the surface attributes.
cbuffer CameraConstant : register(b0)
{
    row_major float4x4 modelToProjection;
};

struct VSOut
{
    float4 position : SV_Position;
    float3 worldPos : WorldPos;
    float2 texCoord : TexCoord0;
    float3 normal : Normal;
    float3 tangent : Tangent;
    float3 bitangent : Bitangent;
};

VSOut main(float3 position : POSITION, float2 texCoord : TEXCOORD, float3 normal : NORMAL, float3 tangent : TANGENT,
           float3 bitangent : BITANGENT)
{
    VSOut o;
    o.position = mul(float4(position, 1.0f), modelToProjection);
    o.worldPos = position;
    o.texCoord = texCoord;
    o.normal = normal;
    o.tangent = tangent;
    o.bitangent = bitangent;
    return o;
}
