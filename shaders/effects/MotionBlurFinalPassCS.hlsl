// The final blur in place, for devices that load typed R11G11B10 views.
#include "MotionBlurGather.hlsli"

[[spv::format_r11fg11fb10f]] RWTexture2D<float3> DstColor : register(u0);

[numthreads(8, 8, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    const uint2 st = DTid.xy;
    const float2 motion = UnpackVelocity(VelocityBuffer[st]).xy;
    const float speed = length(motion);
    if (speed < kMinBlurSpeed)
        return;

    const float3 color = DstColor[st];
    const MotionBlurSample blur = GatherAlongMotion(st + 0.5, motion, speed, float4(color, 1.0));
    const float3 result = blur.accumulated.rgb / blur.accumulated.a;
    DstColor[st] = color + (result - color) * blur.blend;
}
