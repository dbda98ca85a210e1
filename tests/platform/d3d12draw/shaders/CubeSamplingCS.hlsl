// A cube map sampled as the sky samples it (linear, clamp), at directions
// the caller chooses and explicit levels of detail: across face edges and
// between mips.
TextureCube<float4> Sky : register(t0);
SamplerState LinearClampSampler : register(s0);
StructuredBuffer<float4> Directions : register(t1); // xyz direction, w level of detail
RWStructuredBuffer<float4> Out : register(u0);

[numthreads(16, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    const float4 d = Directions[id.x];
    Out[id.x] = Sky.SampleLevel(LinearClampSampler, d.xyz, d.w);
}
