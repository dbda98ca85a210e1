// The resolved history back into the scene colour as it is.
Texture2D<float4> TemporalColor : register(t0);
RWTexture2D<float3> OutColor : register(u0);

[numthreads(8, 8, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    const float4 texel = TemporalColor[DTid.xy];
    OutColor[DTid.xy] = texel.rgb / max(texel.a, 0.000001);
}
