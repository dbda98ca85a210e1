// The smallest bloom level, blurred on its own.
#include "BloomCommon.hlsli"

Texture2D<float3> InputBuf : register(t0);

float3 ApronValue(int2 texel)
{
    // Outside the level the load gives 0.
    return InputBuf.Load(int3(texel, 0));
}

#include "BloomBlur.hlsli"
