// Per-pixel motion from the current to the previous frame, from depth and
// the camera's reprojection: CurToPrevXForm takes (d x, d y, 1, d) of a pixel
// centre (x, y) at depth d to the previous pixel position and depth.
#include "MotionBlurVelocity.hlsli"

Texture2D<float> DepthBuffer : register(t0);
RWTexture2D<uint> VelocityBuffer : register(u0);

cbuffer CBuffer : register(b1)
{
    row_major float4x4 CurToPrevXForm;
}

[numthreads(8, 8, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    const uint2 st = DTid.xy;
    const float2 position = st + 0.5;
    const float depth = DepthBuffer[st];
    const float4 previous = mul(float4(position * depth, 1.0, depth), CurToPrevXForm);
    const float3 velocity = float3(previous.xy / previous.w - position, previous.w - depth);
    VelocityBuffer[st] = PackVelocity(velocity);
}
