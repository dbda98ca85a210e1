// b0 seen by the pixel shader only, holding other values than the vertex
// shader's b0.
cbuffer PixelParams : register(b0)
{
    float4 Tint;
};

float4 main(float4 position : SV_Position, float4 color : COLOR) : SV_Target
{
    return color * Tint;
}
