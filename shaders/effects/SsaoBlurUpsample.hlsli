// One level of the way back up: the low-resolution occlusion blurred where
// the surface is planar (a 5-tap kernel across the row, then down the
// column, on a shared tile), then upsampled to the high resolution with
// weights that fall with the depth difference. SSAO_COMBINE: the minimum of
// two low-resolution results; SSAO_BLEND: multiplied by the high
// resolution's own occlusion.
#include "SsaoCommon.hlsli"

Texture2D<float> LoResDB : register(t0);
Texture2D<float> HiResDB : register(t1);
Texture2D<float> LoResAO1 : register(t2);
#ifdef SSAO_COMBINE
Texture2D<float> LoResAO2 : register(t3);
#endif
#ifdef SSAO_BLEND
Texture2D<float> HiResAO : register(t4);
#endif
RWTexture2D<float> AoResult : register(u0);

cbuffer CB1 : register(b1)
{
    float2 InvLowResolution;
    float2 InvHighResolution;
    float NoiseFilterStrength;
    float StepSize;
    float kBlurTolerance;
    float kUpsampleTolerance;
};

// 16 x 16 low-resolution texels from 3 up and left of the group's 8 x 8.
groupshared float g_InvDepth[256];
// The occlusion, later the result of the vertical blur.
groupshared float g_Ao[256];
groupshared float g_Blurred[256];

// Whether the middle of three texels lies on one plane with its two
// neighbours: the two depth steps point the same way.
bool IsPlanar(float before, float after)
{
    const float dot = before * after + StepSize;
    return dot * dot > kBlurTolerance * (before * before + StepSize) * (after * after + StepSize);
}

// The 5-tap blur centred on m, each side taken only across planar texels.
float BlurAt(float a[7], bool planar[7], uint m)
{
    const float l1 = (planar[m - 1] || planar[m]) ? a[m - 1] : a[m];
    const float l2 = planar[m - 1] ? a[m - 2] : l1;
    const float r1 = (planar[m] || planar[m + 1]) ? a[m + 1] : a[m];
    const float r2 = planar[m + 1] ? a[m + 2] : r1;
    return (0.5 * (l2 + r2) + l1 + a[m] + r1) * 0.25;
}

// A run of n (6 or 7) texels from base, stride apart in the tiles.
void LoadRun(uint base, uint stride, uint n, bool fromBlurred, out float a[7], out bool planar[7])
{
    float z[7];
    [unroll] for (uint k = 0; k < 7; ++k) {
        const uint i = base + min(k, n - 1) * stride;
        a[k] = fromBlurred ? g_Blurred[i] : g_Ao[i];
        z[k] = g_InvDepth[i];
    }
    planar[0] = false;
    planar[6] = false;
    [unroll] for (uint j = 1; j < 6; ++j)
        planar[j] = j + 1 < n && IsPlanar(z[j] - z[j - 1], z[j + 1] - z[j]);
}

float Upsample(float b[4], float z[4], float weights[4], float zh)
{
    float total = NoiseFilterStrength;
    float sum = NoiseFilterStrength;
    [unroll] for (uint k = 0; k < 4; ++k) {
        const float w = weights[k] / (abs(zh - z[k]) + kUpsampleTolerance);
        total += w;
        sum += w * b[k];
    }
    return sum / total;
}

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint GI : SV_GroupIndex, uint3 GTid : SV_GroupThreadID, uint3 DTid : SV_DispatchThreadID)
{
    const int2 corner = int2(Gid.xy * 8 + GTid.xy * 2) - 2;
    const float2 uv = float2(corner) * InvLowResolution;
    const float4 depths = LoResDB.Gather(LinearSampler, uv);
    float4 ao = LoResAO1.Gather(LinearSampler, uv);
#ifdef SSAO_COMBINE
    ao = min(ao, LoResAO2.Gather(LinearSampler, uv));
#endif
    const uint base = GTid.y * 32 + GTid.x * 2;
    g_InvDepth[base] = 1.0 / depths.w;
    g_InvDepth[base + 1] = 1.0 / depths.z;
    g_InvDepth[base + 16] = 1.0 / depths.x;
    g_InvDepth[base + 17] = 1.0 / depths.y;
    g_Ao[base] = ao.w;
    g_Ao[base + 1] = ao.z;
    g_Ao[base + 16] = ao.x;
    g_Ao[base + 17] = ao.y;
    GroupMemoryBarrierWithGroupSync();

    float a[7];
    bool planar[7];

    // Across: runs of 7 starting at columns 0, 3 and 6 give columns 2-10,
    // in rows 0-13, every row that the vertical runs read.
    if (GI < 42) {
        const uint start = (GI / 3) * 16 + (GI % 3) * 3;
        LoadRun(start, 1, 7, false, a, planar);
        g_Blurred[start + 2] = BlurAt(a, planar, 2);
        g_Blurred[start + 3] = BlurAt(a, planar, 3);
        g_Blurred[start + 4] = BlurAt(a, planar, 4);
    }
    GroupMemoryBarrierWithGroupSync();

    // Down: runs of 6 rows starting at rows 0, 2, ..., 8 of columns 2-10
    // give rows 2-11.
    if (GI < 45) {
        const uint start = (GI / 9) * 32 + 2 + GI % 9;
        LoadRun(start, 16, 6, true, a, planar);
        g_Ao[start + 32] = BlurAt(a, planar, 2);
        g_Ao[start + 48] = BlurAt(a, planar, 3);
    }
    GroupMemoryBarrierWithGroupSync();

    // Low-resolution texels (x - 1, y - 1), (x, y - 1), (x - 1, y), (x, y)
    // around the four high-resolution pixels 2x - 1 ... 2x, 2y - 1 ... 2y.
    const uint i00 = (GTid.y + 2) * 16 + GTid.x + 2;
    const uint index[4] = {i00, i00 + 1, i00 + 16, i00 + 17};
    float b[4], z[4];
    [unroll] for (uint k = 0; k < 4; ++k) {
        b[k] = g_Ao[index[k]];
        z[k] = 1.0 / g_InvDepth[index[k]];
    }

    [unroll] for (uint p = 0; p < 4; ++p) {
        const uint2 o = uint2(p & 1, p >> 1);
        const int2 pixel = int2(DTid.xy * 2) - 1 + int2(o);
        // 9 for the texel that holds the pixel, 3 for its two edge
        // neighbours among the four, 1 for the diagonal one.
        float weights[4];
        [unroll] for (uint k = 0; k < 4; ++k) {
            const uint2 t = uint2(k & 1, k >> 1);
            weights[k] = (t.x == o.x ? 3.0 : 1.0) * (t.y == o.y ? 3.0 : 1.0);
        }
        float result = Upsample(b, z, weights, HiResDB[pixel]);
#ifdef SSAO_BLEND
        result *= HiResAO[pixel];
#endif
        AoResult[pixel] = result;
    }
}
