// Typed UAV loads: an R11G11B10_FLOAT image is read and doubled in place, an
// R32_UINT image is read and incremented.
[[spv::format_r11fg11fb10f]] RWTexture2D<float3> Packed : register(u0);
[[spv::format_r32ui]] RWTexture2D<uint> Counts : register(u1);

[numthreads(4, 4, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    Packed[id.xy] = Packed[id.xy] * 2.0f;
    Counts[id.xy] = Counts[id.xy] + id.x + 10u * id.y;
}
