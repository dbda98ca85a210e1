// A storage image that is only written (no format in SPIR-V) and one that is
// read, which must declare its format.
RWTexture2D<float4> Output : register(u0);
[[spv::format_r11fg11fb10f]] RWTexture2D<float3> History : register(u1);

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    Output[id.xy] = float4(History[id.xy], 1.0);
}
