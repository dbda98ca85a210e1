// HDR10 output: scene and UI overlay in BT.2020 primaries, PQ-encoded.
#include "ColorSpaceUtility.hlsli"
#include "PresentRS.hlsli"

Texture2D<float3> ColorTex : register(t0);
Texture2D<float4> Overlay : register(t1);

cbuffer CB0 : register(b0)
{
    float2 RcpDstSize;
    float PaperWhite;
    float MaxBrightness;
    uint DebugMode;
};

static const uint kDebugHdr = 0;
static const uint kDebugSdr = 1;
static const float kToneCurveKnee = 0.384900182;
static const float kNitsToPqScale = 0.0001;

float3 ToneCurve(float3 x)
{
    const float3 xsx = x * sqrt(x);
    return xsx / (xsx + kToneCurveKnee);
}

float3 main(float4 position : SV_Position) : SV_Target0
{
    const uint2 p = uint2(position.xy);
    const float4 overlay = Overlay.Sample(LinearClampSampler, p * RcpDstSize);
    const float3 ui = RemoveSRGBCurve(overlay.rgb);
    const float3 scene = ColorTex[p];

    const float3 sdrColor = saturate(ToneCurve(scene)) * (1.0 - overlay.a) + ui;
    const float3 sdr = mul(kRec709ToRec2020, sdrColor) * PaperWhite;
    const float3 hdr = ToneCurve(mul(kRec709ToRec2020, scene) * PaperWhite / MaxBrightness) * MaxBrightness *
                           (1.0 - overlay.a) + mul(kRec709ToRec2020, ui) * PaperWhite;

    float3 nits = p.x * RcpDstSize.x < 0.5 ? hdr : sdr;
    if (DebugMode == kDebugHdr)
        nits = hdr;
    else if (DebugMode == kDebugSdr)
        nits = sdr;
    return ApplyREC2084Curve(nits * kNitsToPqScale);
}
