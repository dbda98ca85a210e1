// Moves the exposure a fraction of the way towards the value that maps the
// histogram's mean to the target key, keeps it inside its limits, and lets
// the log2-luminance window drift towards the mean.
ByteAddressBuffer Histogram : register(t0);
RWStructuredBuffer<float> Exposure : register(u0);

cbuffer AdaptationConstants : register(b1)
{
    float TargetLuminance;
    float AdaptationRate;
    float MinExposure;
    float MaxExposure;
    uint PixelCount;
};

groupshared float g_Accumulator[256];

[numthreads(256, 1, 1)]
void main(uint GI : SV_GroupIndex)
{
    const uint count = Histogram.Load(GI * 4);
    float weightedSum = float(GI) * float(count);

    // Rotating sum: after strides of 1, 2, ... 128 every thread holds the
    // total over all 256 bins.
    [unroll]
    for (uint stride = 1; stride < 256; stride *= 2) {
        g_Accumulator[GI] = weightedSum;
        GroupMemoryBarrierWithGroupSync();
        weightedSum += g_Accumulator[(GI + stride) % 256];
        GroupMemoryBarrierWithGroupSync();
    }

    if (GI != 0)
        return;

    // Black texels (bin 0) stay out of the mean; an all-black frame gives -1.
    const float litPixels = float(max(int(PixelCount) - int(count), 1));
    const float meanBin = weightedSum / litPixels - 1.0;

    const float windowLow = Exposure[4];
    const float windowWidth = Exposure[6];
    const float logLuminance = meanBin * windowWidth / 254.0 + windowLow;
    const float targetExposure = TargetLuminance / exp2(logLuminance);

    // A window drifted far enough makes the target 0 or infinite; the limits
    // are applied by comparisons so that even a NaN lands inside them.
    float exposure = Exposure[0];
    exposure = exposure + AdaptationRate * (targetExposure - exposure);
    if (!(exposure >= MinExposure))
        exposure = MinExposure;
    if (!(exposure <= MaxExposure))
        exposure = MaxExposure;

    Exposure[0] = exposure;
    Exposure[1] = 1.0 / exposure;
    Exposure[2] = exposure;
    Exposure[3] = meanBin;

    const float shift = (floor(meanBin) - 128.0) / 255.0;
    if (abs(shift) > 0.1) {
        const float drift = shift * Exposure[7];
        Exposure[4] = windowLow + drift;
        Exposure[5] = Exposure[5] + drift;
    }
    Exposure[7] = 1.0 / windowWidth;
}
