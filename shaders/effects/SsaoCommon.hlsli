// The "SSAO" root signature as its shaders see it: four root constants at b0
// (ZMagic first), a per-dispatch block at b1, u0-u4, t0-t4, and the static
// samplers s0 (linear, clamp) and s1 (linear, border 0).
#ifndef SSAO_COMMON_HLSLI
#define SSAO_COMMON_HLSLI

SamplerState LinearSampler : register(s0);
SamplerState LinearBorderSampler : register(s1);

// The 4 x 4 de-interleaving: texel (x, y) of a level goes to slice
// (x mod 4) + 4 (y mod 4) at (x div 4, y div 4).
uint3 AtlasPosition(uint2 st)
{
    return uint3(st >> 2, (st.x & 3) | ((st.y & 3) << 2));
}

#endif
