// Transfer curves and primaries shared by the display shaders.
#ifndef COLOR_SPACE_UTILITY_HLSLI
#define COLOR_SPACE_UTILITY_HLSLI

// The standard sRGB curve, per channel.
float3 ApplySRGBCurve(float3 x)
{
    return x < 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1.0 / 2.4) - 0.055;
}

float3 RemoveSRGBCurve(float3 x)
{
    return x < 0.04045 ? x / 12.92 : pow((x + 0.055) / 1.055, 2.4);
}

// SMPTE ST 2084 (PQ) of a value normalised to 10000 nits.
float3 ApplyREC2084Curve(float3 normalized)
{
    const float m1 = 2610.0 / 16384.0;
    const float m2 = 78.84375;
    const float c1 = 0.8359375;
    const float c2 = 18.8515625;
    const float c3 = 18.6875;
    float3 lp = pow(normalized, m1);
    return pow((c1 + c2 * lp) / (1.0 + c3 * lp), m2);
}

// BT.709 primaries to BT.2020 primaries, applied as mul(kRec709ToRec2020, rgb).
static const float3x3 kRec709ToRec2020 =
{
    0.627402, 0.329292, 0.043306,
    0.069095, 0.919544, 0.011360,
    0.016394, 0.088028, 0.895578
};

#endif
