// Gather from a colour texture, comparison sampling of a depth texture with a
// static comparison sampler, and a plain linear sample of the depth texture.
Texture2D<float4> Color : register(t0);
Texture2D<float> DepthMap : register(t1);
// The same depth texture again: glslang cannot share one texture between
// comparison and plain sampling.
Texture2D<float> DepthRaw : register(t2);
SamplerState PointClamp : register(s0);
SamplerState LinearClamp : register(s1);
SamplerComparisonState Shadow : register(s2);
RWStructuredBuffer<float4> Out : register(u0);

cbuffer Params : register(b0)
{
    float2 GatherAt;
    float Reference;
};

[numthreads(4, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    const uint i = id.x;
    const float2 uv = float2((i + 0.5f) / 4.0f, 0.375f);
    if (i == 0)
        Out[0] = Color.GatherRed(PointClamp, GatherAt);
    if (i == 1)
        Out[1] = Color.GatherGreen(PointClamp, GatherAt);
    // One comparison per texel of row 1 (texel centres), then the raw depth.
    Out[2 + i] = float4(DepthMap.SampleCmpLevelZero(Shadow, uv, Reference), DepthRaw.SampleLevel(LinearClamp, uv, 0),
                        0.0f, 1.0f);
}
