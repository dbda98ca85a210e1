// One texture and one sampler, for the root-signature coverage checks.
Texture2D<float4> Albedo : register(t0);
SamplerState Linear : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TexCoord0) : SV_Target0
{
    return Albedo.Sample(Linear, uv);
}
