// Luminance, the tone curve, the log-luma encoding FXAA reads, and the packed
// colour word that stands in for "Main Color Buffer" on devices without
// typed loads of R11G11B10_FLOAT.
#ifndef TONE_MAP_COMMON_HLSLI
#define TONE_MAP_COMMON_HLSLI

// Rec. 709 luminance.
float RGBToLuminance(float3 rgb)
{
    return dot(rgb, float3(0.212671, 0.715160, 0.072169));
}

// x^1.5 / (x^1.5 + 2 / (3 sqrt 3)): a shoulder that maps 1 to about 0.722.
float3 ToneMap(float3 hdr)
{
    const float3 c = hdr * sqrt(hdr);
    return c / (c + 0.384900182);
}

// Luminance on an unbounded scale brought into [0, 1).
float ToneMapLuma(float y)
{
    return 1.0 - exp(-y);
}

// The log-luma of "Luminance".
float LogLuma(float y)
{
    return log2(1.0 + 15.0 * y) / 4.0;
}

// Each channel clamped to 64512 (the largest value whose rounding stays
// finite), converted to half and rounded to the 11-, 11- and 10-bit floats of
// R11G11B10_FLOAT, in its bit layout.
uint PackR11G11B10(float3 rgb)
{
    rgb = min(rgb, 64512.0);
    const uint r = ((f32tof16(rgb.x) + 8) >> 4) & 0x000007FF;
    const uint g = ((f32tof16(rgb.y) << 7) + 0x400) & 0x003FF800;
    const uint b = ((f32tof16(rgb.z) + 16) << 17) & 0xFFC00000;
    return r | g | b;
}

float3 UnpackR11G11B10(uint v)
{
    const float r = f16tof32((v << 4) & 0x7FF0);
    const float g = f16tof32((v >> 7) & 0x7FF0);
    const float b = f16tof32((v >> 17) & 0x7FE0);
    return float3(r, g, b);
}

#endif
