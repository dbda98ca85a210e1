// A texture array, a typed buffer in space 2, a sampler from a table and a
// static one, for tables of several ranges at explicit offsets.
Texture2D<float4> Layers[3] : register(t4);
Buffer<float4> Palette : register(t1, space2);
SamplerState Table : register(s2);
SamplerState Fixed : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TexCoord0) : SV_Target0
{
    float4 c = Palette[uint(position.x)];
    c += Layers[0].Sample(Table, uv) + Layers[1].Sample(Fixed, uv) + Layers[2].Sample(Table, uv);
    return c;
}
