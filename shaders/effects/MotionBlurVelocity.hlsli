// The packed motion vector of "Motion Vectors": from bit 0, dx (9-bit
// magnitude, sign), dy (the same), dz (11-bit magnitude, sign). A magnitude
// code is the top bits of the half-precision value of |v| times a scale, so
// screen motion keeps 6 mantissa bits up to 254 pixels and depth motion 8.
#ifndef MOTION_BLUR_VELOCITY_HLSLI
#define MOTION_BLUR_VELOCITY_HLSLI

static const float kScreenMotionScale = 1.0 / 32768.0;
static const float kDepthMotionScale = 1.0 / 128.0;
// The largest half below 2^-7: the code of anything above it would not fit.
static const float kLargestScaledMotion = 0.0078086853;
// The largest codes that still decode: rounding the largest scaled motion
// carries into the next bit (512 and 2048), so the codes are clamped too.
static const uint kLargestScreenCode = 511;
static const uint kLargestDepthCode = 2047;

uint PackVelocity(float3 velocity)
{
    const uint3 sign = asuint(velocity) >> 31;
    const float3 scaled = abs(velocity) * float3(kScreenMotionScale, kScreenMotionScale, kDepthMotionScale);
    // A comparison rather than min, so that a NaN takes the largest code.
    const float3 clamped = scaled <= kLargestScaledMotion ? scaled : kLargestScaledMotion;
    const uint3 halves = f32tof16(clamped);
    const uint dx = min((halves.x + 8) >> 4, kLargestScreenCode) | sign.x << 9;
    const uint dy = min((halves.y + 8) >> 4, kLargestScreenCode) | sign.y << 9;
    const uint dz = min((halves.z + 2) >> 2, kLargestDepthCode) | sign.z << 11;
    return dx | dy << 10 | dz << 20;
}

float3 UnpackVelocity(uint packed)
{
    const uint dx = packed & 0x3FF;
    const uint dy = (packed >> 10) & 0x3FF;
    const uint dz = packed >> 20;
    const uint3 halves = uint3((dx & 0x1FF) << 4 | (dx >> 9) << 15, (dy & 0x1FF) << 4 | (dy >> 9) << 15,
                               (dz & 0x7FF) << 2 | (dz >> 11) << 15);
    return f16tof32(halves) * float3(32768.0, 32768.0, 128.0);
}

#endif
