// Levels 3 and 4 of the depth hierarchy from level 2, plain and
// de-interleaved, taking every second texel.
#include "SsaoCommon.hlsli"

Texture2D<float> DS4x : register(t0);
RWTexture2D<float> DS8x : register(u0);
RWTexture2DArray<float> DS8xAtlas : register(u1);
RWTexture2D<float> DS16x : register(u2);
RWTexture2DArray<float> DS16xAtlas : register(u3);

[numthreads(8, 8, 1)]
void main(uint3 GTid : SV_GroupThreadID, uint3 DTid : SV_DispatchThreadID)
{
    const float z = DS4x.Load(int3(DTid.xy << 1, 0));
    DS8x[DTid.xy] = z;
    DS8xAtlas[AtlasPosition(DTid.xy)] = z;

    if (((GTid.x | GTid.y) & 1) == 0) {
        const uint2 st = DTid.xy >> 1;
        DS16x[st] = z;
        DS16xAtlas[AtlasPosition(st)] = z;
    }
}
