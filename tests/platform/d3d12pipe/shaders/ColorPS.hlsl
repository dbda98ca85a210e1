// Reads a subset of the vertex outputs in another order, so the stages only
// link when inputs are matched by semantic. b0 is this stage's own (root
// constants), b1 the one it shares with the vertex stage.
cbuffer Tint : register(b0)
{
    float4 Tint;
};
cbuffer Shared : register(b1)
{
    float4 Scale;
};

float4 main(float4 position : SV_Position, float2 uv1 : TEXCOORD1, float4 color : COLOR) : SV_Target0
{
    return color * Tint * Scale + uv1.xyxy;
}
