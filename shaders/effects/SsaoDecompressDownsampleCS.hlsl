// One read of the scene depth gives the full-resolution linear depth and the
// first two levels of the hierarchy, plain and de-interleaved. A group
// covers 16 x 16 pixels; levels take every second texel (no filtering).
#include "SsaoCommon.hlsli"

Texture2D<float> Depth : register(t0);
RWTexture2D<float> LinearZ : register(u0);
RWTexture2D<float> DS2x : register(u1);
RWTexture2DArray<float> DS2xAtlas : register(u2);
RWTexture2D<float> DS4x : register(u3);
RWTexture2DArray<float> DS4xAtlas : register(u4);

cbuffer CB0 : register(b0)
{
    float ZMagic;
};

groupshared float g_Tile[256];

float Linearize(uint2 st)
{
    const float z = 1.0 / (ZMagic * Depth[st] + 1.0);
    LinearZ[st] = z;
    return z;
}

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID, uint3 DTid : SV_DispatchThreadID)
{
    const uint2 corner = (Gid.xy << 4) | GTid.xy;
    const uint index = (GTid.y << 4) | GTid.x;
    g_Tile[index] = Linearize(corner);
    g_Tile[index + 8] = Linearize(corner | uint2(8, 0));
    g_Tile[index + 128] = Linearize(corner | uint2(0, 8));
    g_Tile[index + 136] = Linearize(corner | uint2(8, 8));
    GroupMemoryBarrierWithGroupSync();

    const float z = g_Tile[(GTid.y << 5) | (GTid.x << 1)];
    DS2x[DTid.xy] = z;
    DS2xAtlas[AtlasPosition(DTid.xy)] = z;

    if (((GTid.x | GTid.y) & 1) == 0) {
        const uint2 st = DTid.xy >> 1;
        DS4x[st] = z;
        DS4xAtlas[AtlasPosition(st)] = z;
    }
}
