// Position only, for depth-only pipelines without a pixel shader.
cbuffer Transform : register(b0)
{
    float4 Offset;
};

float4 main(float3 position : POSITION) : SV_Position
{
    return float4(position, 1.0) + Offset;
}
