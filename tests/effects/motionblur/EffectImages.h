// What the effect tests share: the number formats they read and write,
// decoded from their bit layouts, the packed motion vector, and the uploads
// and read-backs of their images.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FloatBits.h"
#include "GpuTestDevice.h"
#include "SmallFloat.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/RenderTargets.h"

namespace effecttest {

inline double HalfToDouble(uint16_t half)
{
    const double magnitude = DecodeSmallFloat(half & 0x7FFF, 10);
    return (half & 0x8000) ? -magnitude : magnitude;
}

// Round to nearest, ties to even; finite values below 65504 only.
inline uint16_t FloatToHalf(float value)
{
    const uint32_t bits = BitsOf(value);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const double magnitude = std::fabs(double(value));
    if (magnitude == 0.0)
        return uint16_t(sign);
    int exponent = std::ilogb(magnitude);
    if (exponent < -14)
        exponent = -14;
    const double unit = std::ldexp(1.0, exponent - 10);
    const double units = std::nearbyint(magnitude / unit); // ties to even by default rounding
    uint32_t code = uint32_t(units);
    if (exponent == -14 && code < 1024)
        return uint16_t(sign | code);
    if (code == 2048) {
        code = 1024;
        ++exponent;
    }
    return uint16_t(sign | uint32_t(exponent + 15) << 10 | (code - 1024));
}

inline float HalfRound(float value) { return float(HalfToDouble(FloatToHalf(value))); }

struct Rgb {
    double r, g, b;
};

// R11G11B10_FLOAT: red in bits 0-10, green 11-21 (6 mantissa bits each),
// blue 22-31 (5 mantissa bits).
inline Rgb UnpackR11G11B10(uint32_t v)
{
    return {DecodeSmallFloat(v & 0x7FF, 6), DecodeSmallFloat((v >> 11) & 0x7FF, 6), DecodeSmallFloat(v >> 22, 5)};
}

// Exactly representable inputs only: each channel is a small float of its field.
inline uint32_t PackR11G11B10(double r, double g, double b)
{
    auto code = [](double value, int mantissaBits) {
        const uint16_t half = FloatToHalf(float(value));
        return uint32_t(half >> (10 - mantissaBits));
    };
    return code(r, 6) | code(g, 6) << 11 | code(b, 5) << 22;
}

// One step of the channel's format at this value: the comparison margin of
// an image that went through it.
inline double R11G11B10Step(double value, int mantissaBits)
{
    const double magnitude = std::max(std::fabs(value), std::ldexp(1.0, -14));
    return std::ldexp(1.0, std::ilogb(magnitude) - mantissaBits);
}

struct Motion {
    double dx, dy, dz;
};

// The packed motion vector as its bit table lays it out.
inline Motion DecodeMotion(uint32_t packed)
{
    auto component = [](uint32_t field, int codeBits, int shift, double scale) {
        const uint32_t code = field & ((1u << codeBits) - 1);
        const bool negative = (field >> codeBits) & 1;
        const double magnitude = HalfToDouble(uint16_t(code << shift)) * scale;
        return negative ? -magnitude : magnitude;
    };
    return {component(packed & 0x3FF, 9, 4, 32768.0), component((packed >> 10) & 0x3FF, 9, 4, 32768.0),
            component(packed >> 20, 11, 2, 128.0)};
}

// Inputs for the passes that read motion: values whose codes are exact.
inline uint32_t EncodeMotion(double dx, double dy, double dz)
{
    auto field = [](double v, double scale, int shift, uint32_t rounding, int codeBits) {
        const uint32_t half = FloatToHalf(float(std::fabs(v) * scale));
        const uint32_t code = std::min((half + rounding) >> shift, (1u << codeBits) - 1);
        return code | uint32_t(std::signbit(v)) << codeBits;
    };
    return field(dx, 1.0 / 32768, 4, 8, 9) | field(dy, 1.0 / 32768, 4, 8, 9) << 10 |
           field(dz, 1.0 / 128, 2, 2, 11) << 20;
}

// Fills the top level of a texture with packed texels, row after row.
inline void Upload(ColorBuffer& target, const void* texels, uint32_t bytesPerTexel)
{
    CommandRecorder& recorder = CommandRecorder::Begin(L"Upload");
    recorder.Transition(target, D3D12_RESOURCE_STATE_COPY_DEST, true);
    recorder.Finish(true);
    D3D12_SUBRESOURCE_DATA data = {};
    data.pData = texels;
    data.RowPitch = LONG_PTR(target.GetWidth()) * bytesPerTexel;
    data.SlicePitch = data.RowPitch * target.GetHeight();
    CommandRecorder::UploadTexture(target, 1, &data);
}

template <typename T>
std::vector<T> Download(ColorBuffer& source)
{
    const std::vector<uint8_t> bytes = gputest::ReadBackTexture(source, sizeof(T));
    std::vector<T> texels(bytes.size() / sizeof(T));
    std::memcpy(texels.data(), bytes.data(), bytes.size());
    return texels;
}

// Four halves of an R16G16B16A16_FLOAT texel.
struct Half4 {
    uint16_t v[4];
    double operator[](int i) const { return HalfToDouble(v[i]); }
};

} // namespace effecttest
