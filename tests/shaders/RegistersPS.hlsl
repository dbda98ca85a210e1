// One resource of every register class in spaces 0 and 2, an SRV array at
// the scene shaders' t64, and two render-target outputs.
cbuffer Frame : register(b3)
{
    float4 FrameColor;
};
cbuffer Material : register(b1, space2)
{
    float4 MaterialColor;
};
SamplerState Linear : register(s2);
SamplerComparisonState Shadow : register(s0, space2);
Texture2D<float4> Albedo : register(t5);
TextureCube<float4> Sky : register(t1, space2);
Texture2DArray<float> ShadowMaps : register(t9, space2);
Texture2D<float4> SceneTextures[5] : register(t64);
Buffer<float4> Palette : register(t7);
StructuredBuffer<uint> Indices : register(t8);
RWTexture2D<uint> Ids : register(u2);
RWByteAddressBuffer Stats : register(u1, space2);

struct Output
{
    float4 color : SV_Target0;
    float4 extra : SV_Target2;
};

Output main(float4 position : SV_Position, float2 uv : TEXCOORD0, nointerpolation uint layer : LAYER) 
{
    const uint2 p = uint2(position.xy);
    float4 c = Albedo.Sample(Linear, uv) + Sky.Sample(Linear, float3(uv, 1.0)) + Palette[Indices[layer]];
    c += SceneTextures[layer % 5].Sample(Linear, uv);
    c.x += ShadowMaps.SampleCmpLevelZero(Shadow, float3(uv, layer), 0.5);
    Ids[p] = layer;
    Stats.InterlockedAdd(0, 1u);
    Output o;
    o.color = c * FrameColor;
    o.extra = MaterialColor;
    return o;
}
