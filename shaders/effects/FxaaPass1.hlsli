// FXAA pass 1 over one quadrant (8 x 8 threads, one per pixel from
// StartPixel): a 10 x 10 luma tile per group, the contrast test, the edge's
// orientation, direction and subpixel blend, and one queued item with the
// colour across the edge. The including file picks, with GIVEN_LUMA, the
// form that gathers the tile from "Luminance" rather than computing it from
// the colour (and writing it there), and with PACKED_COLOR the variant that
// reads the colour as packed words.
#include "FxaaCommon.hlsli"

RWByteAddressBuffer WorkCounters : register(u0);
RWByteAddressBuffer WorkQueue : register(u1);
[[spv::format_r11fg11fb10f]] RWBuffer<float3> ColorQueue : register(u2);

#ifdef PACKED_COLOR
Texture2D<uint> Color : register(t0);
#else
Texture2D<float3> Color : register(t0);
#endif

#ifdef GIVEN_LUMA
Texture2D<float> Luma : register(t1);
SamplerState LinearSampler : register(s0);
#else
[[spv::format_r8]] RWTexture2D<float> Luma : register(u3);
#endif

static const uint kTileSize = 10;
groupshared float gs_Luma[kTileSize * kTileSize];

float3 LoadColor(int2 pixel)
{
#ifdef PACKED_COLOR
    return UnpackR11G11B10(Color[pixel]);
#else
    return Color[pixel];
#endif
}

void FillTile(uint2 groupId, uint2 threadId, uint threadIndex, uint2 size)
{
#ifdef GIVEN_LUMA
    // 25 gathers of 2 x 2 texels around the corners of the tile's pixel pairs;
    // the clamping sampler repeats the border beyond the image.
    if (all(threadId < 5)) {
        const float2 corner = StartPixel + 8 * groupId + 2 * threadId;
        const float4 luma = Luma.GatherRed(LinearSampler, corner * RcpTextureSize);
        const uint cell = 2 * threadId.x + 2 * kTileSize * threadId.y;
        gs_Luma[cell] = luma.w;
        gs_Luma[cell + 1] = luma.z;
        gs_Luma[cell + kTileSize] = luma.x;
        gs_Luma[cell + kTileSize + 1] = luma.y;
    }
#else
    // Loads beyond the image are clamped to its border, as the gathers of the
    // given luma are: a border pixel never meets black outside it.
    if (threadIndex < 50) {
        const int2 origin = int2(StartPixel + 8 * groupId) - 1;
        const uint column = threadIndex % kTileSize;
        const uint row = threadIndex / kTileSize;
        for (uint part = 0; part < 2; ++part) {
            const int2 pixel = origin + int2(column, row + 5 * part);
            const int2 clamped = clamp(pixel, 0, int2(size) - 1);
            const float luma = LogLuma(RGBToLuminance(LoadColor(clamped)));
            gs_Luma[column + (row + 5 * part) * kTileSize] = luma;
            if (all(pixel == clamped))
                Luma[pixel] = luma;
        }
    }
#endif
    GroupMemoryBarrierWithGroupSync();
}

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID, uint GI : SV_GroupIndex)
{
    uint2 size;
    Color.GetDimensions(size.x, size.y);
    FillTile(Gid.xy, GTid.xy, GI, size);

    // The last group row and column reach into the next quadrant, or past the
    // image: those pixels are its, or nobody's. Each pixel is examined once,
    // so a quadrant never queues more than its own pixel count.
    const uint2 pixel = StartPixel + 8 * Gid.xy + GTid.xy;
    const uint2 quadrantEnd = min(StartPixel + size / 2, size);
    if (any(pixel >= quadrantEnd))
        return;

    const uint c = (GTid.x + 1) + (GTid.y + 1) * kTileSize;
    const float lumaC = gs_Luma[c];
    const float lumaN = gs_Luma[c - kTileSize];
    const float lumaS = gs_Luma[c + kTileSize];
    const float lumaW = gs_Luma[c - 1];
    const float lumaE = gs_Luma[c + 1];
    const float range = max(max(max(lumaN, lumaS), max(lumaW, lumaE)), lumaC) -
                        min(min(min(lumaN, lumaS), min(lumaW, lumaE)), lumaC);
    if (range < ContrastThreshold)
        return;

    const float lumaNW = gs_Luma[c - kTileSize - 1];
    const float lumaNE = gs_Luma[c - kTileSize + 1];
    const float lumaSW = gs_Luma[c + kTileSize - 1];
    const float lumaSE = gs_Luma[c + kTileSize + 1];
    const float edgeH = abs(lumaNW + lumaSW - 2.0 * lumaW) + 2.0 * abs(lumaN + lumaS - 2.0 * lumaC) +
                        abs(lumaNE + lumaSE - 2.0 * lumaE);
    const float edgeV = abs(lumaNW + lumaNE - 2.0 * lumaN) + 2.0 * abs(lumaW + lumaE - 2.0 * lumaC) +
                        abs(lumaSW + lumaSE - 2.0 * lumaS);
    const bool horizontal = edgeH >= edgeV;

    const float average = (2.0 * (lumaN + lumaS + lumaW + lumaE) + lumaNW + lumaNE + lumaSW + lumaSE) / 12.0;
    float subpixel = saturate(abs(average - lumaC) / range);
    subpixel = subpixel * subpixel * (3.0 - 2.0 * subpixel);
    subpixel *= subpixel;
    const float blend = saturate(2.0 * SubpixelRemoval * subpixel);

    const uint direction = horizontal ? (abs(lumaS - lumaC) >= abs(lumaN - lumaC) ? 1 : 0)
                                      : (abs(lumaE - lumaC) >= abs(lumaW - lumaC) ? 1 : 0);
    const uint item = PackWorkItem(pixel, blend, direction);
    const int step = 2 * int(direction) - 1;

    uint slot;
    int2 across;
    if (horizontal) {
        WorkCounters.InterlockedAdd(0, 1u, slot);
        across = int2(0, step);
    } else {
        uint count;
        WorkCounters.InterlockedAdd(4, 1u, count);
        slot = LastQueueIndex - count;
        across = int2(step, 0);
    }
    WorkQueue.Store(4 * slot, item);
    ColorQueue[slot] = LoadColor(int2(pixel) + across);
}
