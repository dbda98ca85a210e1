// Register layout of the "Present" root signature that every display shader
// runs under: a table of ColorTex (t0) and Overlay (t1), six root constants at
// b0, a root SRV at t2, a table of one UAV at u0, and the static samplers
// s0 (linear, clamp) and s1 (point, clamp).
#ifndef PRESENT_RS_HLSLI
#define PRESENT_RS_HLSLI

SamplerState LinearClampSampler : register(s0);
SamplerState PointClampSampler : register(s1);

#endif
