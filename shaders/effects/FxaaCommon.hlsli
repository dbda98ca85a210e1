// What the FXAA passes share: the per-quadrant constants and the packed work
// item. An item is direction (bit 0: 1 when the stronger luma step lies
// below or to the right), the subpixel blend in bits 1-7 (read as
// (item & 254) / 508, at most 0.5), x in bits 8-19 and y in bits 20-31.
#ifndef FXAA_COMMON_HLSLI
#define FXAA_COMMON_HLSLI

#include "ToneMapCommon.hlsli"

cbuffer CB0 : register(b0)
{
    float2 RcpTextureSize;
    float ContrastThreshold;
    float SubpixelRemoval;
    uint LastQueueIndex;
    uint2 StartPixel;
};

// Rounds a queue's count up to whole groups of pass 2; the slots between are
// padding.
static const uint kPaddingItem = 0xFFFFFFFF;

uint PackWorkItem(uint2 pixel, float subpixelBlend, uint direction)
{
    return (pixel.y << 20) | (pixel.x << 8) | (uint(254.0 * subpixelBlend) & 254) | direction;
}

#endif
