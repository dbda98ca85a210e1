// The resolved history back into the scene colour, sharpened in log space
// against its four neighbours; WA - 4 WB = 1 keeps flat areas as they are.
Texture2D<float4> TemporalColor : register(t0);
RWTexture2D<float3> OutColor : register(u0);

cbuffer InlineConstants : register(b0)
{
    float WA;
    float WB;
}

static const uint kCacheStride = 10;
static const uint kCacheSize = kCacheStride * kCacheStride;

groupshared float ldsR[kCacheSize];
groupshared float ldsG[kCacheSize];
groupshared float ldsB[kCacheSize];

// The border repeats the image's edge: zeros there would brighten it.
void CacheTexel(uint index, int2 groupCorner, int2 lastTexel)
{
    const int2 st = clamp(groupCorner + int2(index % kCacheStride, index / kCacheStride), 0, lastTexel);
    const float4 texel = TemporalColor[st];
    const float3 color = log2(1.0 + texel.rgb / max(texel.a, 0.000001));
    ldsR[index] = color.r;
    ldsG[index] = color.g;
    ldsB[index] = color.b;
}

float3 Cached(uint index)
{
    return float3(ldsR[index], ldsG[index], ldsB[index]);
}

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint GI : SV_GroupIndex, uint3 GTid : SV_GroupThreadID, uint3 DTid : SV_DispatchThreadID)
{
    uint width, height;
    TemporalColor.GetDimensions(width, height);
    const int2 lastTexel = int2(width, height) - 1;
    const int2 groupCorner = int2(Gid.xy * 8) - 1;

    CacheTexel(GI, groupCorner, lastTexel);
    if (GI + 64 < kCacheSize)
        CacheTexel(GI + 64, groupCorner, lastTexel);
    GroupMemoryBarrierWithGroupSync();

    const uint index = (GTid.y + 1) * kCacheStride + GTid.x + 1;
    const float3 neighbours = Cached(index - 1) + Cached(index + 1) + Cached(index - kCacheStride) +
                              Cached(index + kCacheStride);
    const float3 sharpened = max(0.0, WA * Cached(index) - WB * neighbours);
    OutColor[DTid.xy] = exp2(sharpened) - 1.0;
}
