// The bloom chain on the Direct3D 12 layer over lavapipe with the Vulkan
// validation layer on, against a CPU reference of each pass, kept apart
// from the shaders: the bright pass with its threshold (divided by the exposure
// on the HDR path) and the luma it writes, the 2 x 2 cascade of the
// downsample, the 9-tap binomial blur and each blend of the walk up, on the
// high-quality and the reduced path; black staying black, a constant image
// staying constant, and scatter 0 and 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "GpuTestDevice.h"
#include "PostChainTestSupport.h"
#include "effects/PostEffects.h"
#include "effects/PostEffectsInternal.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace {

using postchain::Hash;
using postchain::Rgb;

[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new postchain::GpuEnvironment);

constexpr uint32_t kW = postchain::kLumaWidth;
constexpr uint32_t kH = postchain::kLumaHeight;
constexpr uint32_t kRenderW = postchain::kRenderWidth;
constexpr uint32_t kRenderH = postchain::kRenderHeight;

Rgb operator+(const Rgb& a, const Rgb& b) { return {{a.c[0] + b.c[0], a.c[1] + b.c[1], a.c[2] + b.c[2]}}; }
Rgb operator*(const Rgb& a, double s) { return {{a.c[0] * s, a.c[1] * s, a.c[2] * s}}; }

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> texels;

    Image() = default;
    Image(uint32_t w, uint32_t h) : width(w), height(h), texels(size_t(w) * h) {}
    Image(uint32_t w, uint32_t h, std::vector<Rgb> t) : width(w), height(h), texels(std::move(t)) {}

    // 0 outside, as an exact load or a black border gives.
    Rgb At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= int(width) || y >= int(height))
            return {};
        return texels[size_t(y) * width + x];
    }
    Rgb& operator()(uint32_t x, uint32_t y) { return texels[size_t(y) * width + x]; }
};

// ---------------------------------------------------------------------------
// CPU reference

// The bright pass of one "Luma Buffer" texel: its four samples fall on the
// centres of the 2 x 2 block of "Main Color Buffer" texels under it.
Image Extracted(const Image& scene, double threshold, std::vector<double>* luminanceSums = nullptr)
{
    Image out(kW, kH);
    if (luminanceSums)
        luminanceSums->assign(size_t(kW) * kH, 0.0);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            Rgb bloom;
            double weights = 0.0, sum = 0.0;
            for (uint32_t j = 0; j < 2; ++j)
                for (uint32_t i = 0; i < 2; ++i) {
                    const Rgb c = scene.At(int(2 * x + i), int(2 * y + j));
                    const double luma = postchain::Luminance(c);
                    const double weight = 1.0 / (luma + 1.0);
                    bloom = bloom + c * (std::max(luma - threshold, 0.0001) / (luma + 0.0001) * weight);
                    weights += weight;
                    sum += luma;
                }
            out(x, y) = bloom * (1.0 / weights);
            if (luminanceSums)
                (*luminanceSums)[size_t(y) * kW + x] = sum;
        }
    return out;
}

// The mean of each n x n block.
Image Reduced(const Image& image, uint32_t n)
{
    Image out(image.width / n, image.height / n);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            Rgb sum;
            for (uint32_t j = 0; j < n; ++j)
                for (uint32_t i = 0; i < n; ++i)
                    sum = sum + image.At(int(n * x + i), int(n * y + j));
            out(x, y) = sum * (1.0 / (n * n));
        }
    return out;
}

// Bilinear filtering at texel coordinates (u, v) (texel centres on
// half-integers), black beyond the edges.
Rgb Bilinear(const Image& image, double u, double v)
{
    const double fu = u - 0.5, fv = v - 0.5;
    const int x = int(std::floor(fu)), y = int(std::floor(fv));
    const double a = fu - x, b = fv - y;
    return image.At(x, y) * ((1 - a) * (1 - b)) + image.At(x + 1, y) * (a * (1 - b)) +
           image.At(x, y + 1) * ((1 - a) * b) + image.At(x + 1, y + 1) * (a * b);
}

constexpr double kKernel[9] = {1, 8, 28, 56, 70, 56, 28, 8, 1};

// One level of the walk up: each texel of `higher` (0 outside) moved a
// fraction `blend` towards `lower` filtered at its centre, then the 9-tap
// binomial blur; `lower` null for the smallest level, which is only blurred.
Image BlurredLevel(const Image& higher, const Image* lower, double blend)
{
    const int w = int(higher.width), h = int(higher.height);
    const int apronW = w + 8, apronH = h + 8;
    std::vector<Rgb> blended(size_t(apronW) * apronH);
    for (int y = -4; y < h + 4; ++y)
        for (int x = -4; x < w + 4; ++x) {
            Rgb v = higher.At(x, y);
            if (lower) {
                const double scaleX = double(lower->width) / w, scaleY = double(lower->height) / h;
                const Rgb l = Bilinear(*lower, (x + 0.5) * scaleX, (y + 0.5) * scaleY);
                v = v * (1.0 - blend) + l * blend;
            }
            blended[size_t(y + 4) * apronW + (x + 4)] = v;
        }
    std::vector<Rgb> rows(size_t(w) * apronH);
    for (int y = 0; y < apronH; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            for (int k = 0; k < 9; ++k)
                sum = sum + blended[size_t(y) * apronW + x + k] * (kKernel[k] / 256.0);
            rows[size_t(y) * w + x] = sum;
        }
    Image out(higher.width, higher.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            for (int k = 0; k < 9; ++k)
                sum = sum + rows[size_t(y + k) * w + x] * (kKernel[k] / 256.0);
            out(uint32_t(x), uint32_t(y)) = sum;
        }
    return out;
}

// ---------------------------------------------------------------------------
// Comparison: a stored texel may be one step of its format off (rounding
// either way), plus the half floats of the blur and `slack` of absolute
// error; `margin` texels at the edges are left out.
void ExpectNear(const Image& gpu, const Image& expected, const std::string& what, double slack = 1e-6,
                uint32_t marginX = 0, uint32_t marginY = 0)
{
    ASSERT_EQ(gpu.width, expected.width) << what;
    ASSERT_EQ(gpu.height, expected.height) << what;
    ASSERT_LT(2 * marginX, gpu.width) << what;
    ASSERT_LT(2 * marginY, gpu.height) << what;
    int wrong = 0;
    for (uint32_t y = marginY; y < gpu.height - marginY; ++y)
        for (uint32_t x = marginX; x < gpu.width - marginX; ++x)
            for (int c = 0; c < 3; ++c) {
                const double want = expected.At(int(x), int(y)).c[c];
                const double got = gpu.At(int(x), int(y)).c[c];
                const double tolerance = postchain::FormatStep(want, c) + std::fabs(want) / 512.0 + slack;
                if (std::fabs(got - want) > tolerance && ++wrong <= 5)
                    ADD_FAILURE() << what << " (" << x << ", " << y << ") channel " << c << ": " << got
                                  << " != " << want;
            }
    EXPECT_EQ(wrong, 0) << what;
}

// ---------------------------------------------------------------------------

Image ReadLevel(ColorBuffer& buffer)
{
    return Image(buffer.GetWidth(), buffer.GetHeight(), postchain::ReadColors(buffer));
}

ColorBuffer& BloomA(uint32_t level) { return RenderTargets::BloomBuffers[level - 1][0]; }
ColorBuffer& BloomB(uint32_t level) { return RenderTargets::BloomBuffers[level - 1][1]; }

// A scene of random colours, each channel up to `peak`, with black 2 x 2
// blocks (a black luma footprint) scattered through it.
Image RandomScene(double peak, uint32_t seed)
{
    Image scene(kRenderW, kRenderH);
    for (uint32_t y = 0; y < kRenderH; ++y)
        for (uint32_t x = 0; x < kRenderW; ++x) {
            if (Hash(x / 2, y / 2, seed + 1) % 11 == 0)
                continue;
            const uint32_t h = Hash(x, y, seed);
            Rgb color;
            for (int c = 0; c < 3; ++c)
                color.c[c] = peak * (0.125 + double((h >> (6 * c)) % 64) / 72.0);
            scene(x, y) = postchain::Representable(color);
        }
    return scene;
}

class BloomGpuTest : public gputest::DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        // Exposure 2: the HDR path's threshold is half the setting's.
        SetExposure(2.0f);
    }

    void TearDown() override
    {
        DeviceTest::TearDown();
        PostEffects::HdrEnable = true;
        PostEffects::BloomHighQuality = true;
        postchain::SetSetting(PostEffects::BloomThreshold, 4.0);
        postchain::SetSetting(PostEffects::BloomScatter, 0.65);
    }

    static void SetExposure(float e)
    {
        const float state[8] = {e, 1.0f / e, e, 0.0f, -8.0f, 8.0f, 16.0f, 1.0f / 16.0f};
        CommandRecorder::UploadBuffer(PostEffects::ExposureBuffer, state, sizeof(state));
    }

    static void Bloom(const Image& scene)
    {
        postchain::UploadColors(RenderTargets::MainColorBuffer, scene.texels);
        postchain::RunPasses(PostEffects::GenerateBloom);
    }
};

TEST_F(BloomGpuTest, ExtractionThresholdAndLuma)
{
    const Image scene = RandomScene(6.0, 10);
    postchain::SetSetting(PostEffects::BloomThreshold, 4.0);
    struct Case {
        bool hdr;
        double threshold; // as the pass applies it
    };
    const Case cases[] = {{true, 2.0}, {false, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hdr ? "HDR" : "SDR");
        PostEffects::HdrEnable = c.hdr;
        const std::vector<uint8_t> untouched(size_t(kW) * kH, 77);
        postchain::UploadTexels(RenderTargets::LumaBuffer, untouched.data(), 1);
        Bloom(scene);

        std::vector<double> sums;
        const Image expected = Extracted(scene, c.threshold, &sums);
        // The samples' weights are inexact by ~2^-14 of a neighbour.
        ExpectNear(ReadLevel(BloomA(1)), expected, "Bloom Buffer 1a", 4e-3);

        const std::vector<uint8_t> luma = postchain::ReadBytes(RenderTargets::LumaBuffer);
        ASSERT_EQ(luma.size(), size_t(kW) * kH);
        if (!c.hdr) {
            EXPECT_EQ(luma, untouched) << "only the HDR extraction writes luma";
            continue;
        }
        int wrong = 0, black = 0;
        for (uint32_t i = 0; i < luma.size(); ++i) {
            black += sums[i] == 0.0;
            if (!postchain::HistogramLumaMatches(luma[i], sums[i], true, -8.0, 1.0 / 16.0) && ++wrong <= 5)
                ADD_FAILURE() << "luma " << i % kW << ", " << i / kW << ": " << int(luma[i]);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(black, 1000);
    }
}

TEST_F(BloomGpuTest, BlackStaysBlack)
{
    const Image scene(kRenderW, kRenderH);
    for (bool highQuality : {true, false}) {
        SCOPED_TRACE(highQuality ? "high quality" : "reduced");
        PostEffects::BloomHighQuality = highQuality;
        const std::vector<uint8_t> filled(size_t(kW) * kH, 77);
        postchain::UploadTexels(RenderTargets::LumaBuffer, filled.data(), 1);
        Bloom(scene);
        for (uint32_t level = 1; level <= 5; ++level) {
            if (!highQuality && level % 2 == 0)
                continue;
            for (ColorBuffer* buffer : {&BloomA(level), &BloomB(level)}) {
                const std::vector<Rgb> texels = postchain::ReadColors(*buffer);
                EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](const Rgb& t) {
                    return t.c[0] == 0.0 && t.c[1] == 0.0 && t.c[2] == 0.0;
                })) << "level " << level;
            }
        }
        const std::vector<uint8_t> luma = postchain::ReadBytes(RenderTargets::LumaBuffer);
        EXPECT_TRUE(std::all_of(luma.begin(), luma.end(), [](uint8_t v) { return v == 0; }));
    }
}

// Every weight of the chain sums to 1, so a constant image stays the
// constant the bright pass makes of it, away from the black border that the
// blur and the upsampling see at the edges (the margin grows by the blur's
// reach and the upsampling's scale at each level).
TEST_F(BloomGpuTest, ConstantImageStaysConstant)
{
    const Rgb color = postchain::Representable({{6.0, 3.0, 1.5}});
    const double luma = postchain::Luminance(color);
    const Rgb bright = color * (std::max(luma - 2.0, 0.0001) / (luma + 0.0001));
    const Image scene(kRenderW, kRenderH, std::vector<Rgb>(size_t(kRenderW) * kRenderH, color));

    for (bool highQuality : {true, false}) {
        SCOPED_TRACE(highQuality ? "high quality" : "reduced");
        PostEffects::BloomHighQuality = highQuality;
        Bloom(scene);
        const std::vector<uint32_t> levels = highQuality ? std::vector<uint32_t>{5, 4, 3, 2, 1}
                                                         : std::vector<uint32_t>{5, 3, 1};
        uint32_t margin = 0;
        for (size_t i = 0; i < levels.size(); ++i) {
            const uint32_t level = levels[i];
            SCOPED_TRACE(level);
            const uint32_t w = kW >> (level - 1), h = kH >> (level - 1);
            const Image constant(w, h, std::vector<Rgb>(size_t(w) * h, bright));
            ExpectNear(ReadLevel(BloomA(level)), constant, "a", 1e-5);
            const uint32_t scale = i == 0 ? 0 : 1u << (levels[i - 1] - level);
            margin = scale * (margin + 1) + 4;
            ExpectNear(ReadLevel(BloomB(level)), constant, "b", 1e-5, margin, margin);
        }
    }
}

// Each pass of the chain against the reference applied to what the GPU's
// pass before it left, on both paths; scatter 0 makes each level the blur of
// its own down-sampled image and scatter 1 the blur of the level below
// alone.
TEST_F(BloomGpuTest, EveryStepOfTheChain)
{
    const Image scene = RandomScene(8.0, 20);
    for (bool highQuality : {true, false}) {
        for (double scatter : {0.0, 0.65, 1.0}) {
            SCOPED_TRACE(std::string(highQuality ? "high quality" : "reduced") + ", scatter " +
                         std::to_string(scatter));
            PostEffects::BloomHighQuality = highQuality;
            postchain::SetSetting(PostEffects::BloomScatter, scatter);
            Bloom(scene);

            const Image level1 = ReadLevel(BloomA(1));
            ExpectNear(level1, Extracted(scene, 2.0), "extraction", 4e-3);

            const std::vector<uint32_t> levels = highQuality ? std::vector<uint32_t>{1, 2, 3, 4, 5}
                                                             : std::vector<uint32_t>{1, 3, 5};
            for (size_t i = 1; i < levels.size(); ++i)
                ExpectNear(ReadLevel(BloomA(levels[i])), Reduced(level1, 1u << (levels[i] - 1)),
                           "downsample to level " + std::to_string(levels[i]));

            const double blend = highQuality ? scatter : scatter * 2.0 * 0.33333334;
            ExpectNear(ReadLevel(BloomB(5)), BlurredLevel(ReadLevel(BloomA(5)), nullptr, 0.0), "blur of level 5");
            for (size_t i = levels.size() - 1; i-- > 0;) {
                const uint32_t level = levels[i];
                const Image below = ReadLevel(BloomB(levels[i + 1]));
                ExpectNear(ReadLevel(BloomB(level)), BlurredLevel(ReadLevel(BloomA(level)), &below, blend),
                           "walk up to level " + std::to_string(level));
            }
        }
    }
}

} // namespace
