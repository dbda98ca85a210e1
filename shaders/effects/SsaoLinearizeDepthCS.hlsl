// Scene depth to normalised linear depth: 1 / (ZMagic d + 1).
#include "SsaoCommon.hlsli"

Texture2D<float> Depth : register(t0);
RWTexture2D<float> LinearZ : register(u0);

cbuffer CB0 : register(b0)
{
    float ZMagic;
};

[numthreads(16, 16, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    LinearZ[DTid.xy] = 1.0 / (ZMagic * Depth[DTid.xy] + 1.0);
}
