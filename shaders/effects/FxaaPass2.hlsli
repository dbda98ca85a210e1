// FXAA pass 2 (64 threads per group, one per queued item): the search along
// the edge for its ends on both sides, and the blend towards the colour across
// the edge, by the nearer end or the subpixel amount. The including file picks
// the orientation (VERTICAL_EDGES: items from the back of the queue), with
// DEBUG_COLORS the form that shows the blend instead of applying it, and with
// PACKED_COLOR the variant over packed colour words.
#include "FxaaCommon.hlsli"

Texture2D<float> Luma : register(t0);
ByteAddressBuffer WorkQueue : register(t1);
Buffer<float3> ColorQueue : register(t2);
SamplerState LinearSampler : register(s0);

#ifdef PACKED_COLOR
[[spv::format_r32ui]] RWTexture2D<uint> DstColor : register(u0);
#else
[[spv::format_r11fg11fb10f]] RWTexture2D<float3> DstColor : register(u0);
#endif

static const uint kStepCount = 7;
static const float kStepDistances[kStepCount] = {1.0, 2.5, 4.5, 6.5, 8.5, 10.5, 14.5};
// The distance of a side whose end lies beyond the last step.
static const float kNoEndDistance = 22.5;

float3 LoadColor(uint2 pixel)
{
#ifdef PACKED_COLOR
    return UnpackR11G11B10(DstColor[pixel]);
#else
    return DstColor[pixel];
#endif
}

void StoreColor(uint2 pixel, float3 color)
{
#ifdef PACKED_COLOR
    DstColor[pixel] = PackR11G11B10(color);
#else
    DstColor[pixel] = color;
#endif
}

// One side of the search: the first step whose sample leaves the edge's mean
// luma by a quarter of the step across it, and whether it leaves on the same
// side as the neighbour.
struct EdgeEnd {
    float distance;
    bool matches;
    bool found;
};

void StepEnd(inout EdgeEnd end, float distance, float sample, float halfSum, float threshold, int gradientSign)
{
    const float delta = sample - halfSum;
    if (end.found || abs(delta) < threshold)
        return;
    end.distance = distance;
    end.matches = int(sign(delta)) == gradientSign;
    end.found = true;
}

[numthreads(64, 1, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
#ifdef VERTICAL_EDGES
    const uint slot = LastQueueIndex - DTid.x;
#else
    const uint slot = DTid.x;
#endif
    const uint item = WorkQueue.Load(4 * slot);
    if (item == kPaddingItem)
        return;

    const uint2 pixel = uint2((item >> 8) & 0xFFF, item >> 20);
    const uint direction = item & 1;
    const float subpixelBlend = (item & 254) / 508.0;
    const int step = 2 * int(direction) - 1;
#ifdef VERTICAL_EDGES
    const int2 across = int2(step, 0);
    const float2 along = float2(0.0, 1.0);
    const float2 start = float2(pixel.x + direction, pixel.y + 0.5);
#else
    const int2 across = int2(0, step);
    const float2 along = float2(1.0, 0.0);
    const float2 start = float2(pixel.x + 0.5, pixel.y + direction);
#endif

    const float lumaC = Luma[pixel];
    const float lumaN = Luma[int2(pixel) + across];
    const float halfSum = 0.5 * (lumaC + lumaN);
    const float gradient = lumaN - lumaC;
    const int gradientSign = int(sign(gradient));
    const float threshold = abs(gradient) / 4.0;

    EdgeEnd negative = {kNoEndDistance, false, false};
    EdgeEnd positive = {kNoEndDistance, false, false};
    [unroll]
    for (uint i = 0; i < kStepCount; ++i) {
        const float distance = kStepDistances[i];
        const float2 back = (start - distance * along) * RcpTextureSize;
        const float2 ahead = (start + distance * along) * RcpTextureSize;
        StepEnd(negative, distance, Luma.SampleLevel(LinearSampler, back, 0), halfSum, threshold, gradientSign);
        StepEnd(positive, distance, Luma.SampleLevel(LinearSampler, ahead, 0), halfSum, threshold, gradientSign);
    }

    const bool nearerMatches = positive.distance <= negative.distance ? positive.matches : negative.matches;
    const float nearer = min(negative.distance, positive.distance);
    const float edgeBlend = nearerMatches ? 0.5 - nearer / (negative.distance + positive.distance) : 0.0;
    const float blend = max(edgeBlend, subpixelBlend);

#ifdef DEBUG_COLORS
    StoreColor(pixel, blend > 0.01 ? float3(2.0 * blend, 1.0 - 2.0 * blend, 0.0) : float3(0.0, 0.0, 0.25));
#else
    if (blend > 0.01) {
        const float3 color = LoadColor(pixel);
        StoreColor(pixel, color + blend * (ColorQueue[slot] - color));
    }
#endif
}
