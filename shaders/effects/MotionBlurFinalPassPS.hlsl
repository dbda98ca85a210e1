// The final blur as a premultiplied blend over the scene colour, for devices
// that cannot load typed R11G11B10 views: with the blend (one, inverse source
// alpha) the result equals the compute form's.
#include "MotionBlurGather.hlsli"

float4 main(float4 position : SV_Position, float2 texCoord : TexCoord0) : SV_Target0
{
    const float2 motion = UnpackVelocity(VelocityBuffer[uint2(position.xy)]).xy;
    const float speed = length(motion);
    if (speed < kMinBlurSpeed)
        discard;

    const MotionBlurSample blur = GatherAlongMotion(position.xy, motion, speed, 0.0);
    return blur.accumulated * blur.blend / (1.0 + blur.accumulated.a);
}
