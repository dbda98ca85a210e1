// What the bloom and exposure suites share: the R11G11B10_FLOAT encoding of
// the colour targets, settings set through the settings reader, and the
// lavapipe environment that builds the post effects over a 1280 x 768 render
// size (so "Luma Buffer" is 640 x 384 and each of its texels covers an
// exact 2 x 2 block of "Main Color Buffer").
#pragma once

#include <d3d12.h>

#include <gtest/gtest.h>

#include "SmallFloat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/framework/EngineTuning.h"

class ColorBuffer;
class ComputeRecorder;
class GpuBuffer;
class GpuResource;

namespace postchain {

// ---------------------------------------------------------------------------
// R11G11B10_FLOAT: three unsigned floats with 5 exponent bits (bias 15) and
// 6, 6 and 5 mantissa bits.

constexpr int kMantissaBits[3] = {6, 6, 5};

struct Rgb {
    double c[3] = {0.0, 0.0, 0.0};
};

inline uint32_t PackR11G11B10(const Rgb& color)
{
    return EncodeSmallFloat(color.c[0], 6) | (EncodeSmallFloat(color.c[1], 6) << 11) |
           (EncodeSmallFloat(color.c[2], 5) << 22);
}

inline Rgb UnpackR11G11B10(uint32_t texel)
{
    Rgb color;
    color.c[0] = DecodeSmallFloat(texel & 0x7FF, 6);
    color.c[1] = DecodeSmallFloat((texel >> 11) & 0x7FF, 6);
    color.c[2] = DecodeSmallFloat(texel >> 22, 5);
    return color;
}

// The colour a texel of the format actually holds.
inline Rgb Representable(const Rgb& color) { return UnpackR11G11B10(PackR11G11B10(color)); }

inline double Luminance(const Rgb& color)
{
    return 0.212671 * color.c[0] + 0.715160 * color.c[1] + 0.072169 * color.c[2];
}

// One unit in the last place of the channel's format at this value, so a
// stored result may differ from the exact one by its rounding (either way).
inline double FormatStep(double value, int channel)
{
    const double magnitude = std::max(std::fabs(value), std::ldexp(1.0, -14));
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    return std::ldexp(1.0, exponent - 1 - kMantissaBits[channel]);
}

// Whether the GPU's histogram luma of a texel whose samples sum to
// `luminanceSum` agrees with its definition: 0 for a sum of exactly 0, else
// 1 + floor(254 saturate((log2(sum / 4) - low) / width)). The sampler's
// weights are not exact (lavapipe gives ~2^-14 to a texel next to the
// footprint), so a black footprint beside lit texels may read 1, and a value
// on a bin's edge may tip either way.
inline bool HistogramLumaMatches(uint8_t gpu, double luminanceSum, bool litNeighbours, double windowLow,
                                 double rcpWindowWidth)
{
    if (luminanceSum == 0.0)
        return gpu == 0 || (litNeighbours && gpu == 1);
    const double t = std::clamp((std::log2(luminanceSum / 4.0) - windowLow) * rcpWindowWidth, 0.0, 1.0) * 254.0;
    const int expected = 1 + int(std::floor(t));
    const bool onEdge = std::fabs(t - std::round(t)) < 0.02;
    return gpu == expected || (onEdge && std::abs(int(gpu) - expected) <= 1);
}

// Well-mixed bits for synthetic images.
inline uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// The name of a case of a suite parameterised by (case, typed loads): the
// case's name with "_Typed" or "_Packed".
inline constexpr auto VariantTestName = [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Typed" : "_Packed");
};

// ---------------------------------------------------------------------------
// Settings, set through the reader of the settings file (an ExpVar takes the
// value, not its exponent).

inline void SetSetting(EngineVar& setting, double value)
{
    char text[64];
    const int length = std::snprintf(text, sizeof(text), "v: %.9g", value);
    FILE* file = fmemopen(text, static_cast<size_t>(length), "r");
    ASSERT_NE(file, nullptr);
    setting.ReadValue(file, "v");
    std::fclose(file);
}

// ---------------------------------------------------------------------------
// The device

constexpr uint32_t kRenderWidth = 1280;
constexpr uint32_t kRenderHeight = 768;
constexpr uint32_t kLumaWidth = 640;
constexpr uint32_t kLumaHeight = 384;

// The device, common states, render targets (by default at the render size
// above) and post effects for the whole program; taken down at its end,
// expecting no validation message. A suite that builds the post effects
// itself leaves them out.
class GpuEnvironment : public ::testing::Environment {
public:
    GpuEnvironment(uint32_t width = kRenderWidth, uint32_t height = kRenderHeight, bool postEffects = true)
        : m_Width(width), m_Height(height), m_PostEffects(postEffects)
    {
    }
    void SetUp() override;
    void TearDown() override;

private:
    uint32_t m_Width;
    uint32_t m_Height;
    bool m_PostEffects;
};

// Fills a texture's top level from packed texels, row after row.
void UploadTexels(ColorBuffer& texture, const void* texels, uint32_t bytesPerTexel);
void UploadColors(ColorBuffer& texture, const std::vector<Rgb>& colors);
std::vector<Rgb> ReadColors(ColorBuffer& texture);
std::vector<uint8_t> ReadBytes(ColorBuffer& texture);
std::vector<uint32_t> ReadWords(GpuBuffer& buffer);
std::vector<float> ReadFloats(GpuBuffer& buffer);

// Records `passes` on a compute recorder of the direct queue with "Post
// Effects" bound, as the frame does, and waits for the GPU.
void RunPasses(const std::function<void(ComputeRecorder&)>& passes);

} // namespace postchain
