// Temporal resolve: the previous result is reprojected along the motion of
// the nearest surface around each pixel, rejected where that surface was
// hidden or moves fast, clipped to the colour range of the neighbourhood and
// blended with the current colour into this frame's history, which holds the
// colour times its confidence and the confidence itself.
//
// A group of 8 x 8 threads covers a tile of 16 x 8 pixels, two per thread,
// from a cache of the tile and a one-texel border of depth and colour.
#include "MotionBlurVelocity.hlsli"

Texture2D<uint> VelocityBuffer : register(t0);
Texture2D<float3> InColor : register(t1);
Texture2D<float4> InTemporal : register(t2);
Texture2D<float> CurDepth : register(t3);
Texture2D<float> PreDepth : register(t4);
RWTexture2D<float4> OutTemporal : register(u0);
SamplerState LinearSampler : register(s0);

cbuffer CB1 : register(b1)
{
    float2 RcpBufferDim;
    float TemporalBlendFactor;
    float RcpSpeedLimiter;
    float2 ViewportJitter;
}

static const uint kTileWidth = 16;
static const uint kTileHeight = 8;
static const uint kCacheStride = kTileWidth + 2;
static const uint kCacheSize = kCacheStride * (kTileHeight + 2);
static const uint kQuadsPerRow = kCacheStride / 2;
static const uint kQuadCount = kCacheSize / 4;

groupshared float ldsDepth[kCacheSize];
groupshared float ldsR[kCacheSize];
groupshared float ldsG[kCacheSize];
groupshared float ldsB[kCacheSize];

void StoreTexel(uint index, float depth, float3 color)
{
    ldsDepth[index] = depth;
    ldsR[index] = color.r;
    ldsG[index] = color.g;
    ldsB[index] = color.b;
}

// One 2 x 2 quad of the cache whose top-left texel is `corner`. The border
// repeats the image's edge texels: a border of zeros would be the nearest
// depth and draw the motion of the edge pixels from outside the image.
void CacheQuad(int2 corner, uint index, int2 lastTexel)
{
    if (all(corner >= 0) && all(corner + 1 <= lastTexel)) {
        // Gathers return (0, 1), (1, 1), (1, 0), (0, 0) of the quad in x, y, z, w.
        const float2 uv = (corner + 1) * RcpBufferDim;
        const float4 depth = CurDepth.GatherRed(LinearSampler, uv);
        const float4 red = InColor.GatherRed(LinearSampler, uv);
        const float4 green = InColor.GatherGreen(LinearSampler, uv);
        const float4 blue = InColor.GatherBlue(LinearSampler, uv);
        StoreTexel(index, depth.w, float3(red.w, green.w, blue.w));
        StoreTexel(index + 1, depth.z, float3(red.z, green.z, blue.z));
        StoreTexel(index + kCacheStride, depth.x, float3(red.x, green.x, blue.x));
        StoreTexel(index + kCacheStride + 1, depth.y, float3(red.y, green.y, blue.y));
        return;
    }
    for (uint i = 0; i < 4; ++i) {
        const int2 offset = int2(i & 1, i >> 1);
        const int2 st = clamp(corner + offset, 0, lastTexel);
        StoreTexel(index + offset.y * kCacheStride + offset.x, CurDepth[st], InColor[st]);
    }
}

float3 CachedColor(uint index)
{
    return float3(ldsR[index], ldsG[index], ldsB[index]);
}

float Luminance(float3 color)
{
    return dot(color, float3(0.212671, 0.715160, 0.072169));
}

void ResolvePixel(uint2 st, uint index, float3 boxMin, float3 boxMax, int2 lastTexel)
{
    // The motion of the nearest surface in the cross around the pixel.
    const float centre = ldsDepth[index];
    const float up = ldsDepth[index - kCacheStride];
    const float down = ldsDepth[index + kCacheStride];
    const float left = ldsDepth[index - 1];
    const float right = ldsDepth[index + 1];
    const float nearest = min(centre, min(min(up, down), min(left, right)));
    int2 offset = 0;
    if (up == nearest)
        offset = int2(0, -1);
    else if (down == nearest)
        offset = int2(0, 1);
    else if (left == nearest)
        offset = int2(-1, 0);
    else if (right == nearest)
        offset = int2(1, 0);
    const float3 motion = UnpackVelocity(VelocityBuffer[clamp(int2(st) + offset, 0, lastTexel)]);
    const float2 previous = st + motion.xy;

    // Hidden last frame: every previous depth around the spot lies nearer
    // than this surface was predicted to be.
    const float4 previousDepths = PreDepth.GatherRed(LinearSampler, (previous + ViewportJitter + 0.5) * RcpBufferDim);
    const float farthest = max(max(previousDepths.x, previousDepths.y), max(previousDepths.z, previousDepths.w));
    const float valid = farthest + 0.001 >= nearest + motion.z ? 1.0 : 0.0;

    const float speedFactor = saturate(1.0 - length(motion.xy) * RcpSpeedLimiter);

    const float4 history = InTemporal.SampleLevel(LinearSampler, (previous + 0.5) * RcpBufferDim, 0);
    float3 historyColor = history.rgb / max(history.a, 0.000001);
    const float confidence = history.a;

    // Clip toward the centre of the box, which widens for slow pixels.
    const float3 boxCentre = (boxMin + boxMax) * 0.5;
    const float3 boxExtent = (boxMax - boxMin) * 0.5 * (1.0 + 3.0 * speedFactor * speedFactor) + 0.001;
    const float3 distance = historyColor - boxCentre;
    const float3 ratio = abs(distance / boxExtent);
    historyColor = boxCentre + distance / max(1.0, max(ratio.r, max(ratio.g, ratio.b)));

    // Blend where bright pixels weigh less.
    const float3 current = CachedColor(index);
    const float3 currentCompressed = current / (1.0 + Luminance(current));
    const float3 historyCompressed = historyColor / (1.0 + Luminance(historyColor));
    const float weight = valid * speedFactor * confidence;
    const float3 blended = currentCompressed + (historyCompressed - currentCompressed) * weight;
    const float3 result = blended / (1.0 - Luminance(blended));

    const float newConfidence = f16tof32(f32tof16(saturate(1.0 / (2.0 - confidence * valid * speedFactor))));
    OutTemporal[st] = float4(result * newConfidence, newConfidence);
}

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint GI : SV_GroupIndex, uint3 GTid : SV_GroupThreadID, uint3 DTid : SV_DispatchThreadID)
{
    uint width, height;
    InColor.GetDimensions(width, height);
    const int2 lastTexel = int2(width, height) - 1;

    const int2 tileOrigin = int2(Gid.xy * uint2(kTileWidth, kTileHeight));
    if (GI < kQuadCount) {
        const uint2 quad = uint2(GI % kQuadsPerRow, GI / kQuadsPerRow);
        CacheQuad(tileOrigin + int2(quad * 2) - 1, quad.y * 2 * kCacheStride + quad.x * 2, lastTexel);
    }
    GroupMemoryBarrierWithGroupSync();

    const uint2 stA = uint2(DTid.x * 2, DTid.y);
    const uint indexA = (GTid.y + 1) * kCacheStride + GTid.x * 2 + 1;
    const uint indexB = indexA + 1;

    // A, B, the texel right of B and the four diagonals of A.
    const uint boxTexels[7] = {indexA, indexB, indexB + 1, indexA - kCacheStride - 1, indexA - kCacheStride + 1,
                               indexA + kCacheStride - 1, indexA + kCacheStride + 1};
    float3 boxMin = CachedColor(boxTexels[0]);
    float3 boxMax = boxMin;
    for (uint i = 1; i < 7; ++i) {
        const float3 color = CachedColor(boxTexels[i]);
        boxMin = min(boxMin, color);
        boxMax = max(boxMax, color);
    }

    ResolvePixel(stA, indexA, boxMin, boxMax, lastTexel);
    ResolvePixel(stA + uint2(1, 0), indexB, boxMin, boxMax, lastTexel);
}
