// What the bloom and exposure passes share: the root signature's static
// samplers, Rec. 709 luminance and the 8-bit histogram luma of "Luma Buffer".
#ifndef BLOOM_COMMON_HLSLI
#define BLOOM_COMMON_HLSLI

SamplerState BiLinearClamp : register(s0);
SamplerState LinearBorder : register(s1);

// "Exposure" elements read here.
static const uint kExposureRcp = 1;
static const uint kExposureWindowLow = 4;
static const uint kExposureRcpWindowWidth = 7;

float RGBToLuminance(float3 color)
{
    return dot(color, float3(0.212671, 0.715160, 0.072169));
}

// 0 only for a sum of exactly 0, so that black stays out of the mean; else
// 1 to 255 across the exposure's log2 window. The fraction is clamped by
// comparisons, which map NaN to the bottom as Direct3D's conversion does.
uint HistogramLuma(float luminanceSum, float windowLow, float rcpWindowWidth)
{
    if (luminanceSum == 0.0)
        return 0;
    float t = (log2(luminanceSum * 0.25) - windowLow) * rcpWindowWidth;
    t = t > 0.0 ? min(t, 1.0) : 0.0;
    return 1 + uint(254.0 * t);
}

#endif
