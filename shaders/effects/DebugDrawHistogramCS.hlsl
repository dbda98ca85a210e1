// The histogram as a 1024 x 128 bar chart near the bottom of the image: one
// thread a bin, 32 groups of four rows each; the bin of the current mean in
// yellow, the others grey, black between and above the bars.
ByteAddressBuffer Histogram : register(t0);
StructuredBuffer<float> Exposure : register(t1);
RWTexture2D<float3> ColorBuffer : register(u0);

groupshared uint g_Maximum[256];

[numthreads(256, 1, 1)]
void main(uint GI : SV_GroupIndex, uint3 Gid : SV_GroupID)
{
    const uint count = Histogram.Load(GI * 4);

    // Black (bin 0) would dwarf every other bar.
    uint maximum = GI == 0 ? 0 : count;
    [unroll]
    for (uint stride = 1; stride < 256; stride *= 2) {
        g_Maximum[GI] = maximum;
        GroupMemoryBarrierWithGroupSync();
        maximum = max(maximum, g_Maximum[(GI + stride) % 256]);
        GroupMemoryBarrierWithGroupSync();
    }

    const uint barHeight = count * 128 / max(maximum, 1);
    // The mean is -1 after an all-black frame: no conversion of a negative.
    const uint meanBin = uint(max(Exposure[3], 0.0));
    const float3 barColor = GI == meanBin ? float3(1.0, 1.0, 0.0) : float3(0.5, 0.5, 0.5);

    uint width, height;
    ColorBuffer.GetDimensions(width, height);
    const int2 origin = int2(int(width / 2) - 512, int(height) - 256);

    for (uint j = 0; j < 4; ++j) {
        const uint row = Gid.y * 4 + j;
        const bool underBar = 127 - row < barHeight;
        for (uint k = 0; k < 4; ++k) {
            const float3 color = (k < 2 && underBar) ? barColor : float3(0.0, 0.0, 0.0);
            ColorBuffer[origin + int2(GI * 4 + k, row)] = color;
        }
    }
}
