// The exposure passes on the Direct3D 12 layer over lavapipe with the Vulkan
// validation layer on, against a CPU reference of each pass: the luma of the scene colour, the 256-bin histogram at both
// "Luma Buffer" sizes, the mean and the adapted exposure, the frames that
// have no mean (all black) or one that sits at an end of the window, the
// window's dead zone, the fixed exposure and the histogram chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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
using State = std::array<float, 8>;
using Histogram = std::array<uint32_t, 256>;

// Registered during static initialisation, so the GPU environment is in place before any test in
// this file runs; gtest takes ownership of the environment and deletes it at exit.
[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new postchain::GpuEnvironment);

// The default "Luma Buffer" size. The test that changes the size recreates the buffer at this size
// when it ends, so the other tests can rely on it.
constexpr uint32_t kW = postchain::kLumaWidth;
constexpr uint32_t kH = postchain::kLumaHeight;

// Builds the eight-float exposure state: exposure, its reciprocal, exposure again, mean bin,
// window low and high (log2), width and the reciprocal of the width. For example, Window(2, -12,
// 16) gives {2, 0.5, 2, 0, -12, 4, 16, 0.0625}, the same state the fixed-exposure path writes.
State Window(float exposure, float low, float width)
{
    return {exposure, 1.0f / exposure, exposure, 0.0f, low, low + width, width, 1.0f / width};
}

// These defaults are the values SetUp and TearDown restore through Apply.
struct Adaptation {
    double key = 0.08;
    double rate = 0.05;
    double minimum = 1.0 / 64;
    double maximum = 64.0;
};

// The CPU histogram: one count for each byte value, compared bin for bin with the GPU's 256 words.
Histogram CountLuma(const std::vector<uint8_t>& luma)
{
    Histogram counts = {};
    for (uint8_t value : luma)
        ++counts[value];
    return counts;
}

// Bin 0 adds nothing to the weighted sum and is also taken out of the divisor, so black pixels do
// not pull the mean down. The -1 moves bin 1 to 0. When every pixel is black the divisor is
// clamped to 1, which gives 0 / 1 - 1 = -1. One texel of 255 among black ones gives 255 / 1 - 1 =
// 254.
double MeanBin(const Histogram& counts, uint32_t pixelCount)
{
    double weighted = 0.0;
    for (uint32_t i = 0; i < 256; ++i)
        weighted += double(i) * counts[i];
    const double lit = std::max<int64_t>(int64_t(pixelCount) - int64_t(counts[0]), 1);
    return weighted / lit - 1.0;
}

// The CPU model of one adaptation step. The mean (0 to 254) is mapped across the window to a log2
// luminance, and the target is key / 2^that. The exposure moves a fraction rate of the way toward
// the target and is clamped to [minimum, maximum]. The window moves only when the floored mean is
// more than 0.1 * 255 bins from 128, and the move is scaled by before[7].
std::array<double, 8> Adapted(const Histogram& counts, uint32_t pixelCount, const State& before, const Adaptation& a)
{
    std::array<double, 8> after;
    std::copy(before.begin(), before.end(), after.begin());
    const double mean = MeanBin(counts, pixelCount);
    const double logLuminance = mean * before[6] / 254.0 + before[4];
    const double target = a.key / std::pow(2.0, logLuminance);
    const double exposure = std::clamp(before[0] + a.rate * (target - before[0]), a.minimum, a.maximum);
    after[0] = exposure;
    after[1] = 1.0 / exposure;
    after[2] = exposure;
    after[3] = mean;
    // Flooring fixes the dead zone to whole bins. A floored mean of 102 gives -26/255 = -0.102 and
    // shifts the window; 103 gives -0.098 and does not. Going up, 153 does not shift and 154 does.
    const double shift = (std::floor(mean) - 128.0) / 255.0;
    if (std::fabs(shift) > 0.1) {
        after[4] += shift * before[7];
        after[5] += shift * before[7];
    }
    // The reciprocal is recomputed from the width rather than carried over, so a before[7] that
    // disagrees with before[6] shows up here.
    after[7] = 1.0 / before[6];
    return after;
}

// The tolerance is relative for values above 1 and absolute 1e-4 below 1.
void ExpectState(const std::vector<float>& gpu, const std::array<double, 8>& expected)
{
    ASSERT_EQ(gpu.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(std::isfinite(gpu[i])) << "element " << i;
        EXPECT_NEAR(gpu[i], expected[i], 1e-4 * std::max(1.0, std::fabs(expected[i]))) << "element " << i;
    }
}

class ExposureGpuTest : public gputest::DeviceTest {
protected:
    // Each test starts with adaptive exposure on, the default adaptation and a fixed exposure of
    // 2, whatever order the tests run in.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        PostEffects::HdrAdaptiveExposure = true;
        Apply(Adaptation());
        postchain::SetSetting(PostEffects::HdrExposure, 2.0);
    }

    // Undoes the Apply calls and the switch to fixed exposure that individual tests make.
    void TearDown() override
    {
        DeviceTest::TearDown();
        Apply(Adaptation());
        PostEffects::HdrAdaptiveExposure = true;
    }

    static void Apply(const Adaptation& a)
    {
        postchain::SetSetting(PostEffects::HdrKey, a.key);
        postchain::SetSetting(PostEffects::HdrAdaptationRate, a.rate);
        postchain::SetSetting(PostEffects::HdrMinExposure, a.minimum);
        postchain::SetSetting(PostEffects::HdrMaxExposure, a.maximum);
    }

    static void SetLuma(const std::vector<uint8_t>& luma)
    {
        // One byte per texel, matching the R8_UINT buffer.
        postchain::UploadTexels(RenderTargets::LumaBuffer, luma.data(), 1);
    }

    static void SetExposure(const State& state)
    {
        // 32 bytes: the eight floats of a State.
        CommandRecorder::UploadBuffer(PostEffects::ExposureBuffer, state.data(), sizeof(State));
    }

    static std::vector<float> Exposure() { return postchain::ReadFloats(PostEffects::ExposureBuffer); }

    // One adaptation of `luma` from `before`: the GPU's new state, with the
    // histogram compared on the way.
    std::vector<float> Adapt(const std::vector<uint8_t>& luma, const State& before)
    {
        // Both the luma and the starting state must be uploaded before the passes run. The
        // histogram is read back and checked against CountLuma before the new state is returned.
        SetLuma(luma);
        SetExposure(before);
        postchain::RunPasses(PostEffects::UpdateExposure);
        const std::vector<uint32_t> histogram = postchain::ReadWords(RenderTargets::HistogramBuffer);
        const Histogram expected = CountLuma(luma);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), histogram.begin(), histogram.end()))
            << "histogram";
        return Exposure();
    }
};

TEST_F(ExposureGpuTest, HistogramMeanAndAdaptedExposureAtBothLumaSizes)
{
    const uint32_t sizes[][2] = {{kW, kH}, {2 * kW, 2 * kH}};
    const Adaptation adaptation = {0.18, 0.25, 1.0 / 64, 64.0};
    Apply(adaptation);
    // before[7] (0.05) is deliberately not 1 / before[6] (0.0625). The model shifts the window by
    // before[7] but writes after[7] from before[6], and the GPU must do the same.
    const State before = {1.5f, 1.0f / 1.5f, 1.5f, 7.0f, -10.0f, 6.0f, 16.0f, 0.05f};

    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        // The large size's second band of groups counts rows 384-767.
        RenderTargets::LumaBuffer.Create(L"Luma Buffer", size[0], size[1], 1, DXGI_FORMAT_R8_UINT);
        std::vector<uint8_t> luma(size_t(size[0]) * size[1]);
        for (uint32_t y = 0; y < size[1]; ++y)
            for (uint32_t x = 0; x < size[0]; ++x) {
                // Values from 256 to 299 become 0, so rows above 384 contain black. Rows from 384
                // take values modulo 200, so the second band of groups has a different
                // distribution from the first.
                const uint32_t value = Hash(x, y, 1) % (y < 384 ? 300 : 200);
                luma[size_t(y) * size[0] + x] = value < 256 ? uint8_t(value) : 0;
            }
        const Histogram counts = CountLuma(luma);
        // At least one black texel is needed so that MeanBin's removal of bin 0 from the divisor
        // is actually exercised.
        ASSERT_GT(counts[0], 0u);
        const double mean = MeanBin(counts, size[0] * size[1]);
        ASSERT_GT(std::fabs(mean - std::round(mean)), 0.01) << "a mean this near a whole bin tests the rounding";

        const std::vector<float> after = Adapt(luma, before);
        ExpectState(after, Adapted(counts, size[0] * size[1], before, adaptation));
    }
    // Restores the default size for the tests that follow.
    RenderTargets::LumaBuffer.Create(L"Luma Buffer", kW, kH, 1, DXGI_FORMAT_R8_UINT);
}

// Frames the mean cannot describe well: no lit pixel at all, one lit pixel
// at the top of the window, and windows so far off that 2^(log2 luminance)
// overflows or underflows a float.
TEST_F(ExposureGpuTest, EveryFrameLeavesAFiniteExposureInsideItsLimits)
{
    std::vector<uint8_t> black(size_t(kW) * kH, 0);
    std::vector<uint8_t> oneBright = black;
    // The only lit texel, at (321, 200). Its mean is 255 / 1 - 1 = 254, the top of the window.
    oneBright[size_t(200) * kW + 321] = 255;

    struct Case {
        const char* name;
        const std::vector<uint8_t>* luma;
        State before;
        Adaptation adaptation;
        double expectedMean;
    };
    // With rate 1 the exposure jumps straight to the clamped target, so a target of 0 or infinity
    // lands exactly on a limit.
    const Adaptation instant = {0.08, 1.0, 1.0 / 64, 64.0};
    // "far above": a mean of 254 puts log luminance at 200 + 16, so the target underflows toward 0
    // and the exposure settles on the minimum. "far below": a mean of -1 gives about -200.06, so
    // the target overflows and the exposure settles on the maximum.
    const Case cases[] = {
        {"all black", &black, Window(2.0f, -12.0f, 16.0f), Adaptation(), -1.0},
        {"all black, adapting at once", &black, Window(2.0f, -12.0f, 16.0f), instant, -1.0},
        {"one bright texel", &oneBright, Window(2.0f, -12.0f, 16.0f), instant, 254.0},
        {"window far below", &black, Window(2.0f, -200.0f, 16.0f), instant, -1.0},
        {"window far above", &oneBright, Window(2.0f, 200.0f, 16.0f), instant, 254.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Apply(c.adaptation);
        const Histogram counts = CountLuma(*c.luma);
        std::vector<float> state = Adapt(*c.luma, c.before);
        ASSERT_EQ(state.size(), 8u);
        // An exact comparison is valid because -1 and 254 are representable floats.
        EXPECT_EQ(state[3], float(c.expectedMean));
        ExpectState(state, Adapted(counts, kW * kH, c.before, c.adaptation));
        EXPECT_GE(state[0], float(c.adaptation.minimum));
        EXPECT_LE(state[0], float(c.adaptation.maximum));

        // And the frames after, each from the state the last one left.
        for (int frame = 0; frame < 3; ++frame) {
            State current;
            std::copy(state.begin(), state.end(), current.begin());
            state = Adapt(*c.luma, current);
            ExpectState(state, Adapted(counts, kW * kH, current, c.adaptation));
        }
    }
}

TEST_F(ExposureGpuTest, WindowMovesOnlyOutsideTheDeadZoneAroundTheMiddleBin)
{
    struct Case {
        uint8_t luma;    // every texel, so floor(mean) = luma - 1
        bool shifts;
    };
    // Each luma value gives a floored mean one lower: 102, 103, 128, 153, 154. These are the two
    // edges of the dead zone on each side, plus the middle bin.
    const Case cases[] = {{103, true}, {104, false}, {129, false}, {154, false}, {155, true}};
    const State before = Window(2.0f, -12.0f, 16.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.luma) - 1);
        const std::vector<uint8_t> luma(size_t(kW) * kH, c.luma);
        const std::vector<float> after = Adapt(luma, before);
        ASSERT_EQ(after.size(), 8u);
        EXPECT_EQ(after[3], float(c.luma - 1));
        // Dividing by 16 is the same as multiplying by before[7], which is 1/16 in this window.
        const double shift = (double(c.luma - 1) - 128.0) / 255.0 / 16.0;
        EXPECT_EQ(after[4] != before[4], c.shifts);
        EXPECT_NEAR(after[4], before[4] + (c.shifts ? shift : 0.0), 1e-6);
        EXPECT_NEAR(after[5], before[5] + (c.shifts ? shift : 0.0), 1e-6);
        // Adaptation moves the window but never changes its width.
        EXPECT_EQ(after[6], 16.0f);
        ExpectState(after, Adapted(CountLuma(luma), kW * kH, before, Adaptation()));
    }
}

TEST_F(ExposureGpuTest, FixedExposureResetsTheStateAndTouchesNothingElse)
{
    // Fixed exposure must reset the state without reading or clearing the luma or the histogram.
    PostEffects::HdrAdaptiveExposure = false;
    std::vector<uint8_t> luma(size_t(kW) * kH);
    // i * 7 wraps around every byte value, so any recount of the luma would change the nonzero
    // histogram uploaded below.
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = uint8_t(i * 7);
    SetLuma(luma);
    std::vector<uint32_t> histogram(256);
    for (uint32_t i = 0; i < 256; ++i)
        histogram[i] = 1000 + i;
    // 1024 bytes: 256 words of 1000 + i, none of them 0. A clear or a recount would therefore
    // show.
    CommandRecorder::UploadBuffer(RenderTargets::HistogramBuffer, histogram.data(), 1024);

    for (double exposure : {4.0, 0.5}) {
        SCOPED_TRACE(exposure);
        postchain::SetSetting(PostEffects::HdrExposure, exposure);
        // The state is refilled with unrelated values on each loop, so only a write by the pass
        // can produce the expected state.
        SetExposure({3.0f, 5.0f, 7.0f, 100.0f, -3.0f, 9.0f, 12.0f, 0.5f});
        postchain::RunPasses(PostEffects::UpdateExposure);

        const float e = float(exposure);
        const std::vector<float> expected = {e, 1.0f / e, e, 0.0f, -12.0f, 4.0f, 16.0f, 0.0625f};
        // An exact comparison works here because 4 and 0.5 have exact float reciprocals and the
        // other values are written as constants.
        EXPECT_EQ(Exposure(), expected);
        EXPECT_EQ(postchain::ReadWords(RenderTargets::HistogramBuffer), histogram);
        EXPECT_EQ(postchain::ReadBytes(RenderTargets::LumaBuffer), luma);
    }
}

// The luma of a scene with a wide spread of luminance, black patches and a
// window that clips both ends; each luma texel covers the 2 x 2 colour texels
// around its top-left corner (clamped at the image's edge). Brightness and
// black change only from one 4 x 4 block to the next, so that a footprint's
// texels outweigh the neighbours that inexact sampler weights let in.
TEST_F(ExposureGpuTest, LumaOfTheSceneColour)
{
    constexpr uint32_t W = postchain::kRenderWidth;
    constexpr uint32_t H = postchain::kRenderHeight;
    std::vector<Rgb> colors(size_t(W) * H);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t h = Hash(x, y, 2);
            Rgb color;
            const bool blackPatch = x >= 300 && x < 420 && y >= 100 && y < 180;
            // Besides the fixed patch, about one block in 13 is black. Each texel's channels vary
            // within the block, but brightness and black are constant across it.
            if (!blackPatch && Hash(x / 4, y / 4, 4) % 13 != 0) {
                // The scale spans 2^-12 to 2^12 in steps of 0.01 stops: 24 stops, wider than the
                // 16-stop window from -6, so both ends of the window clip.
                const double scale = std::pow(2.0, double(Hash(x / 4, y / 4, 3) % 2400) / 100.0 - 12.0);
                for (int c = 0; c < 3; ++c)
                    color.c[c] = scale * (0.25 + double((h >> (8 + 6 * c)) % 64) / 64.0);
            }
            colors[size_t(y) * W + x] = postchain::Representable(color);
        }
    postchain::UploadColors(RenderTargets::MainColorBuffer, colors);
    const State state = Window(2.0f, -6.0f, 16.0f);
    SetExposure(state);
    postchain::RunPasses(PostEffects::ExtractLuma);
    const std::vector<uint8_t> luma = postchain::ReadBytes(RenderTargets::LumaBuffer);
    ASSERT_EQ(luma.size(), size_t(kW) * kH);

    // Clamps the coordinates at the image's edge, like the sampler the shader reads through.
    const auto clampedLuminance = [&](int column, int row) {
        column = std::clamp(column, 0, int(W) - 1);
        row = std::clamp(row, 0, int(H) - 1);
        return postchain::Luminance(colors[size_t(row) * W + column]);
    };
    int zeros = 0, top = 0, bottom = 0, mismatches = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            double sum = 0.0, around = 0.0;
            // The 4 x 4 texels around the footprint. The inner 2 x 2 (rows 2y-1 and 2y, columns
            // 2x-1 and 2x) add to sum; the ring adds to around. HistogramLumaMatches is told
            // whether the ring is lit.
            for (int row = 2 * int(y) - 2; row <= 2 * int(y) + 1; ++row)
                for (int column = 2 * int(x) - 2; column <= 2 * int(x) + 1; ++column) {
                    const bool inside = row >= 2 * int(y) - 1 && row <= 2 * int(y) && column >= 2 * int(x) - 1 &&
                                        column <= 2 * int(x);
                    (inside ? sum : around) += clampedLuminance(column, row);
                }
            const uint8_t gpu = luma[size_t(y) * kW + x];
            zeros += sum == 0.0;
            if (sum > 0.0) {
                // The average luminance's position in the window, from 0 to 1. The counts of
                // texels clipped at 0 and at 1 show that both ends were reached.
                const double t = std::clamp((std::log2(sum / 4.0) - state[4]) * state[7], 0.0, 1.0);
                top += t == 1.0;
                bottom += t == 0.0;
            }
            const bool right = postchain::HistogramLumaMatches(gpu, sum, around > 0.0, state[4], state[7]);
            // Only the first five mismatches are reported, to keep the output short. All of them
            // are counted.
            if (!right && ++mismatches <= 5)
                ADD_FAILURE() << "luma (" << x << ", " << y << ") " << int(gpu);
        }
    EXPECT_EQ(mismatches, 0);
    // These three lower bounds make sure the scene really covers black texels and both clipped
    // ends.
    EXPECT_GT(zeros, 1000);
    EXPECT_GT(top, 100);
    EXPECT_GT(bottom, 100);
}

// The bar chart against the same chart drawn on the CPU, pixel by pixel, with
// the image around it left as it was.
TEST_F(ExposureGpuTest, HistogramChart)
{
    constexpr uint32_t W = postchain::kRenderWidth;
    constexpr uint32_t H = postchain::kRenderHeight;
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        float meanBin;
        uint32_t yellowBin;
    };
    std::vector<uint32_t> spread(256);
    for (uint32_t i = 1; i < 256; ++i)
        spread[i] = (i * 37) % 200;
    // Bin 0 is shown but left out of the bar scale: the maximum below is taken only over bins 1 to
    // 255.
    spread[0] = 100000; // black: left out of the bar scale
    std::vector<uint32_t> black(256, 0);
    // Only bin 0 is counted, so the maximum is 0. Dividing by max(maximum, 1) gives bin 0 a height
    // far above 128, and every other bin a height of 0.
    black[0] = W * H;
    const Case cases[] = {{"spread", spread, 37.6f, 37}, {"all black", black, -1.0f, 0}};

    const Rgb background = {{0.25, 0.125, 0.0625}};
    const Rgb yellow = {{1.0, 1.0, 0.0}}, grey = {{0.5, 0.5, 0.5}}, none = {{0.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        postchain::UploadColors(RenderTargets::MainColorBuffer, std::vector<Rgb>(size_t(W) * H, background));
        CommandRecorder::UploadBuffer(RenderTargets::HistogramBuffer, c.counts.data(), 1024);
        State state = Window(2.0f, -12.0f, 16.0f);
        state[3] = c.meanBin;
        SetExposure(state);

        // The colour buffer is written as a UAV. The histogram and the exposure state are read as
        // shader resources.
        postchain::RunPasses([](ComputeRecorder& recorder) {
            recorder.SetPipelineState(PostEffects::DebugHistogramPipeline);
            recorder.Transition(RenderTargets::MainColorBuffer, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
            recorder.Transition(RenderTargets::HistogramBuffer, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
            recorder.Transition(PostEffects::ExposureBuffer, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
            const D3D12_CPU_DESCRIPTOR_HANDLE uav = RenderTargets::MainColorBuffer.GetUav();
            const D3D12_CPU_DESCRIPTOR_HANDLE srvs[2] = {RenderTargets::HistogramBuffer.GetSrv(),
                                                         PostEffects::ExposureBuffer.GetSrv()};
            recorder.StageDescriptors(PostEffects::kUavTable, 0, 1, &uav);
            recorder.StageDescriptors(PostEffects::kSrvTable, 0, 2, srvs);
            recorder.Dispatch(1, 32, 1);
        });
        const std::vector<Rgb> image = postchain::ReadColors(RenderTargets::MainColorBuffer);
        ASSERT_EQ(image.size(), size_t(W) * H);

        uint32_t maximum = 0;
        for (uint32_t i = 1; i < 256; ++i)
            maximum = std::max(maximum, c.counts[i]);
        // The chart is 256 bins of 4 columns, 1024 pixels centred horizontally, and 128 rows
        // starting 256 rows above the bottom. Pixels outside it must keep the background.
        const uint32_t left = W / 2 - 512, topRow = H - 256;
        int wrong = 0, lit = 0, yellowPixels = 0;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                Rgb expected = background;
                if (x >= left && x < left + 1024 && y >= topRow && y < topRow + 128) {
                    const uint32_t bin = (x - left) / 4, column = (x - left) % 4, row = y - topRow;
                    // Heights are scaled so that the largest non-black bin reaches 128 rows. A bar
                    // covers 2 of its bin's 4 columns, and the rest of the chart area is black.
                    const uint32_t height = c.counts[bin] * 128 / std::max(maximum, 1u);
                    const bool bar = column < 2 && 127 - row < height;
                    expected = bar ? (bin == c.yellowBin ? yellow : grey) : none;
                    lit += bar;
                    yellowPixels += bar && bin == c.yellowBin;
                }
                const Rgb& got = image[size_t(y) * W + x];
                const bool same = got.c[0] == expected.c[0] && got.c[1] == expected.c[1] && got.c[2] == expected.c[2];
                if (!same && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << got.c[0] << " " << got.c[1] << " "
                                  << got.c[2];
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(lit, 0);
        // The bar is capped at 128 rows because bin 0 can be taller than the chart. The product is
        // widened to 64 bits before it is scaled.
        EXPECT_EQ(yellowPixels, 2 * int(std::min<uint64_t>(128, uint64_t(c.counts[c.yellowBin]) * 128 /
                                                                     std::max(maximum, 1u))));
    }
}

} // namespace
