// Occlusion of one level: each pixel's linear depth against symmetric pairs
// of neighbours inside a sphere whose thickness falls with the sample's
// distance. SSAO_SLICES: from the 16 de-interleaved slices, one per group
// layer, the result re-interleaved; otherwise from the plain level with
// every offset doubled.
#include "SsaoCommon.hlsli"

#ifdef SSAO_SLICES
#define THREADS 8
#define APRON 4
#define SPREAD 1
Texture2DArray<float> DepthTex : register(t0);
#else
#define THREADS 16
#define APRON 8
#define SPREAD 2
Texture2D<float> DepthTex : register(t0);
#endif
#define TILE (THREADS * 2)

RWTexture2D<float> Occlusion : register(u0);

cbuffer CB1 : register(b1)
{
    float4 gInvThicknessTable[3];
    float4 gSampleWeightTable[3];
    float2 gInvSliceDimension;
    float gRejectFadeoff;
    float gRcpAccentuation;
};

groupshared float g_Depth[TILE * TILE];

float InvThickness(uint i) { return gInvThicknessTable[i >> 2][i & 3]; }
float Weight(uint i) { return gSampleWeightTable[i >> 2][i & 3]; }

float Sample(uint centre, int2 offset, float zc, float invThickness)
{
    const int2 at = offset * SPREAD;
    const float z = g_Depth[int(centre) + at.y * TILE + at.x];
    return 0.5 + (z / zc - 1.0) * invThickness;
}

// A pair that is in front on both sides occludes; one far in front of the
// pixel (beyond the sphere) fades out instead of darkening a halo.
float PairValue(uint centre, int2 offset, float zc, float invThickness)
{
    const float a = Sample(centre, offset, zc, invThickness);
    const float b = Sample(centre, -offset, zc, invThickness);
    const float fadeA = saturate(gRejectFadeoff * a);
    const float fadeB = saturate(gRejectFadeoff * b);
    return min(max(a, fadeB), 1.0) + min(max(b, fadeA), 1.0) - fadeA * fadeB;
}

float Mean2(uint centre, uint i, int2 p0, int2 p1, float zc)
{
    const float t = InvThickness(i);
    return 0.5 * (PairValue(centre, p0, zc, t) + PairValue(centre, p1, zc, t));
}

float Mean4(uint centre, uint i, int2 p0, int2 p1, int2 p2, int2 p3, float zc)
{
    const float t = InvThickness(i);
    return 0.25 * (PairValue(centre, p0, zc, t) + PairValue(centre, p1, zc, t) + PairValue(centre, p2, zc, t) +
                   PairValue(centre, p3, zc, t));
}

[numthreads(THREADS, THREADS, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID, uint3 DTid : SV_DispatchThreadID)
{
    // The tile starts APRON texels up and left of the group's block; each
    // thread gathers the 2 x 2 texels around one texel corner.
    const int2 corner = int2(Gid.xy * THREADS + GTid.xy * 2) - (APRON - 1);
    const float2 uv = float2(corner) * gInvSliceDimension;
#ifdef SSAO_SLICES
    const float4 d = DepthTex.Gather(LinearBorderSampler, float3(uv, DTid.z));
#else
    const float4 d = DepthTex.Gather(LinearBorderSampler, uv);
#endif
    const uint base = GTid.y * 2 * TILE + GTid.x * 2;
    g_Depth[base] = d.w;
    g_Depth[base + 1] = d.z;
    g_Depth[base + TILE] = d.x;
    g_Depth[base + TILE + 1] = d.y;
    GroupMemoryBarrierWithGroupSync();

    const uint centre = (GTid.y + APRON) * TILE + GTid.x + APRON;
    const float zc = g_Depth[centre];

    float ao = 0.0;
    ao += Weight(1) * Mean2(centre, 1, int2(2, 0), int2(0, 2), zc);
    ao += Weight(3) * Mean2(centre, 3, int2(4, 0), int2(0, 4), zc);
    ao += Weight(4) * Mean2(centre, 4, int2(1, 1), int2(1, -1), zc);
    ao += Weight(6) * Mean4(centre, 6, int2(1, 3), int2(-1, 3), int2(3, 1), int2(3, -1), zc);
    ao += Weight(8) * Mean2(centre, 8, int2(2, 2), int2(2, -2), zc);
    ao += Weight(10) * Mean4(centre, 10, int2(2, 4), int2(-2, 4), int2(4, 2), int2(4, -2), zc);
    ao += Weight(11) * Mean2(centre, 11, int2(3, 3), int2(3, -3), zc);
    ao *= gRcpAccentuation;

#ifdef SSAO_SLICES
    const uint2 st = DTid.xy * 4 + uint2(DTid.z & 3, DTid.z >> 2);
#else
    const uint2 st = DTid.xy;
#endif
    Occlusion[st] = ao;
}
