// A push-constant block, a read-write storage image with a declared format,
// a write-only one, and a three-dimensional workgroup.
struct PushData
{
    float4 tint;
    uint2 origin;
    float scale;
};

[[vk::push_constant]] ConstantBuffer<PushData> Push;
[[spv::format_r11fg11fb10f]] RWTexture2D<float3> Lighting : register(u0);
RWTexture2D<float4> Result : register(u1);

[numthreads(8, 4, 2)]
void main(uint3 id : SV_DispatchThreadID)
{
    const uint2 p = id.xy + Push.origin;
    const float3 lit = Lighting[p] * Push.scale;
    Lighting[p] = lit;
    Result[p] = float4(lit, 1.0) * Push.tint;
}
