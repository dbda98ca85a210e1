// Keys' cubic convolution kernel for the separable bicubic upsample. The
// taps are i - 2, i - 1, i and i + 1 where t = coordinate * size + 0.5,
// i = floor(t) and f = frac(t); at f = 0 texel i - 1 is hit exactly.
#ifndef BICUBIC_FILTER_FUNCTIONS_HLSLI
#define BICUBIC_FILTER_FUNCTIONS_HLSLI

cbuffer Constants : register(b0)
{
    uint2 TextureSize;
    float A;
};

// Distance d in (1, 2).
float OuterWeight(float d)
{
    return ((A * d - 5.0 * A) * d + 8.0 * A) * d - 4.0 * A;
}

// Distance d in [0, 1].
float InnerWeight(float d)
{
    return ((A + 2.0) * d - (A + 3.0)) * d * d + 1.0;
}

float4 GetBicubicFilterWeights(float f)
{
    return float4(OuterWeight(1.0 + f), InnerWeight(f), InnerWeight(1.0 - f), OuterWeight(2.0 - f));
}

// Integer coordinates of the four taps, clamped into [0, size - 1].
int4 GetBicubicTaps(int i, uint size)
{
    const int last = int(size) - 1;
    return int4(max(i - 2, 0), max(i - 1, 0), min(i, last), min(i + 1, last));
}

#endif
