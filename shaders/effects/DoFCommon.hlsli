// The "Depth of Field" root signature as its shaders see it: the per-call
// block at b0, t0-t5, u0-u2 and three static samplers; and what every pass
// shares: the circle of confusion and the queue element of a tile.
//
// Depths are normalised linear depth (1 at the far plane). Tiles are 16 x 16
// full-resolution pixels, 8 x 8 half-resolution texels.
#ifndef DOF_COMMON_HLSLI
#define DOF_COMMON_HLSLI

cbuffer CB0 : register(b0)
{
    float FocusCenter;
    float FocalSpread;
    float FocalMinDist;
    float FocalMaxDist;
    float2 RcpBufferDim;
    uint2 FullDimension;
    uint2 HalfDimensionMinusOne;
    uint2 TiledDimension;
    float2 InvTiledDimension;
    uint DebugMode;
    uint DisablePreFilter;
    float ForegroundRange;
    float RcpForegroundRange;
    float AntiSparkleFilterStrength;
};

SamplerState PointSampler : register(s0);
SamplerState ClampSampler : register(s1);
SamplerState BilinearSampler : register(s2);

static const uint kTileSize = 16;
static const uint kHalfTileSize = 8;

// A disc of area 1 at the least: 1 / sqrt(pi) pixels.
static const float kMinCoC = 0.564189613;
static const float kMaxCoC = 16.0;

// The radius in full-resolution pixels of the blur a depth gets.
float ComputeCoC(float depth)
{
    return max(kMaxCoC * saturate(abs(depth - FocusCenter) * FocalSpread), kMinCoC);
}

float ClampToFocalBand(float depth)
{
    return clamp(depth, FocalMinDist, FocalMaxDist);
}

// 1 for samples no further behind `reference` than the foreground range,
// falling to 0 at twice that range.
float DepthWeight(float depth, float reference)
{
    return 1.0 - saturate(abs(reference - depth) * RcpForegroundRange - 1.0);
}

float Luminance(float3 color)
{
    return dot(color, float3(0.212671, 0.715160, 0.072169));
}

// Queue elements: tile x in bits 0-15, tile y in bits 16-31.
uint PackTile(uint2 tile)
{
    return tile.x | (tile.y << 16);
}

uint2 UnpackTile(uint element)
{
    return uint2(element & 0xFFFF, element >> 16);
}

// Two floats as halves in one word, for the shared-memory tiles.
uint PackHalf2(float2 v)
{
    return f32tof16(v.x) | (f32tof16(v.y) << 16);
}

float2 UnpackHalf2(uint v)
{
    return float2(f16tof32(v & 0xFFFF), f16tof32(v >> 16));
}

#endif
