// The pass choice and the root constants that the composition derives from
// the display settings, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "engine/graphics/FrameComposition.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/RenderTargets.h"

namespace {

using namespace FrameComposition;

TEST(ScalePassChoice, EqualSizesCopyWhateverTheFilter)
{
    // Matching native and display sizes choose Copy for every filter, at full HD as well as at
    // 16×8.
    for (int32_t filter : {kBilinear, kBicubic, kSharpening}) {
        SCOPED_TRACE(filter);
        EXPECT_EQ(ChooseScalePass(1920, 1080, 1920, 1080, filter), ScalePass::Copy);
        EXPECT_EQ(ChooseScalePass(16, 8, 16, 8, filter), ScalePass::Copy);
    }
}

TEST(ScalePassChoice, OtherSizesFollowTheFilter)
{
    struct Case {
        uint32_t nativeWidth, nativeHeight, displayWidth, displayHeight;
        int32_t filter;
        ScalePass pass;
    };
    const Case cases[] = {
        {1280, 720, 1920, 1080, kBilinear, ScalePass::Bilinear},
        {1280, 720, 1920, 1080, kBicubic, ScalePass::Bicubic},
        {1280, 720, 1920, 1080, kSharpening, ScalePass::Sharpen},
        // Only one side differing is enough to scale.
        {1920, 720, 1920, 1080, kBicubic, ScalePass::Bicubic},
        {1280, 1080, 1920, 1080, kSharpening, ScalePass::Sharpen},
        // Downscaling goes through the same filters.
        {3840, 2160, 1920, 1080, kBilinear, ScalePass::Bilinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nativeWidth << "x" << c.nativeHeight << " filter " << c.filter);
        EXPECT_EQ(ChooseScalePass(c.nativeWidth, c.nativeHeight, c.displayWidth, c.displayHeight, c.filter), c.pass);
    }
}

// Index n gives a scale of 1/(n + 1), so index 2 gives 1/3. expected[0] only fills the slot,
// because the loop starts at 1.
TEST(MagnifierConstants, ScaleFactorPerSetting)
{
    // "Off" never reaches the pass; "2x Zoom" to "16x Zoom" enlarge 2 to 5 times.
    const float expected[] = {1.0f, 1.0f / 2.0f, 1.0f / 3.0f, 1.0f / 4.0f, 1.0f / 5.0f};
    for (int32_t index = 1; index <= 4; ++index) {
        SCOPED_TRACE(index);
        EXPECT_FLOAT_EQ(ComputeMagnifierConstants(index).ScaleFactor, expected[index]);
    }
}

TEST(BicubicConstants, SizeAndWeightAsGiven)
{
    // The texture size and the weight A come out exactly as they were passed in.
    const BicubicConstants rows = ComputeBicubicConstants(1280, 720, -0.75f);
    EXPECT_EQ(rows.TextureSize[0], 1280u);
    EXPECT_EQ(rows.TextureSize[1], 720u);
    EXPECT_EQ(rows.A, -0.75f);
}

struct SharpenCase {
    float rotation, spread, strength;
    uint32_t width, height;
};

// GoogleTest uses this printer when it reports a failing parameter.
void PrintTo(const SharpenCase& c, std::ostream* out)
{
    *out << "rotation " << c.rotation << ", spread " << c.spread << ", strength " << c.strength << ", " << c.width
         << "x" << c.height;
}

class SharpenConstantsTest : public ::testing::TestWithParam<SharpenCase> {};

TEST_P(SharpenConstantsTest, TapsOnATurnedCrossAndWeightsSummingToOne)
{
    const SharpenCase c = GetParam();
    const SharpenConstants k = ComputeSharpenConstants(c.rotation, c.spread, c.strength, c.width, c.height);

    // The rotation is turned into radians. The first arm is (spread·cos, spread·sin) in texels,
    // divided by width and height to get UV; the second arm is that vector turned a quarter-turn,
    // (y, −x). At 0°, spread 2 and 1280×720 this gives (2/1280, 0) and (0, −2/720).
    const double theta = c.rotation / 180.0 * 3.14159;
    const double x = c.spread * std::cos(theta);
    const double y = c.spread * std::sin(theta);
    EXPECT_NEAR(k.UVOffset0[0], x / c.width, 1e-7);
    EXPECT_NEAR(k.UVOffset0[1], y / c.height, 1e-7);
    EXPECT_NEAR(k.UVOffset1[0], y / c.width, 1e-7);
    EXPECT_NEAR(k.UVOffset1[1], -x / c.height, 1e-7);
    // With WA = strength and WB = 1 + 4·strength, WB − 4·WA is 1: at strength 0.25, WB is 2 and 2
    // − 4·0.25 = 1.
    EXPECT_FLOAT_EQ(k.WA, c.strength);
    EXPECT_FLOAT_EQ(k.WB, 1.0f + 4.0f * c.strength);
    EXPECT_NEAR(k.WB - 4.0f * k.WA, 1.0f, 1e-6);

    // In texels: both arms have the spread's length and are perpendicular.
    const double ax = k.UVOffset0[0] * c.width, ay = k.UVOffset0[1] * c.height;
    const double bx = k.UVOffset1[0] * c.width, by = k.UVOffset1[1] * c.height;
    EXPECT_NEAR(std::hypot(ax, ay), c.spread, 1e-5);
    EXPECT_NEAR(std::hypot(bx, by), c.spread, 1e-5);
    EXPECT_NEAR(ax * bx + ay * by, 0.0, 1e-5);
}

// The cases cover a zero strength, a right angle, a spread that is not a whole texel and tiny
// non-square targets.
INSTANTIATE_TEST_SUITE_P(Settings, SharpenConstantsTest,
                         ::testing::Values(SharpenCase{45.0f, 1.0f, 0.1f, 1920, 1080},
                                           SharpenCase{0.0f, 1.0f, 0.25f, 1280, 720},
                                           SharpenCase{90.0f, 2.0f, 1.0f, 1600, 900},
                                           SharpenCase{15.0f, 0.7f, 0.5f, 64, 32},
                                           SharpenCase{30.0f, 1.3f, 0.0f, 8, 8}));

TEST(SharpenConstants, StrengthZeroIsAPlainBilinearScale)
{
    // At strength 0 the weights are exactly 0 and 1 for every rotation, with no rounding error to
    // allow for.
    for (float rotation : {0.0f, 45.0f, 90.0f}) {
        const SharpenConstants k = ComputeSharpenConstants(rotation, 1.5f, 0.0f, 1280, 720);
        EXPECT_EQ(k.WA, 0.0f);
        EXPECT_EQ(k.WB, 1.0f);
    }
}

TEST(SharpenConstants, RotationZeroPointsAlongTheAxes)
{
    const SharpenConstants k = ComputeSharpenConstants(0.0f, 2.0f, 0.1f, 1280, 720);
    EXPECT_FLOAT_EQ(k.UVOffset0[0], 2.0f / 1280.0f);
    EXPECT_EQ(k.UVOffset0[1], 0.0f);
    EXPECT_EQ(k.UVOffset1[0], 0.0f);
    EXPECT_FLOAT_EQ(k.UVOffset1[1], -2.0f / 720.0f);
}

TEST(HdrConstants, ReciprocalNativeSizeAndSettings)
{
    // kSideBySide must reach the constants as DebugMode 2.
    HdrSettings settings;
    settings.paperWhite = 250.0f;
    settings.peakBrightness = 4000.0f;
    settings.debugMode = kSideBySide;
    const HdrConstants k = ComputeHdrConstants(1280, 720, settings);
    EXPECT_FLOAT_EQ(k.RcpDstSize[0], 1.0f / 1280.0f);
    EXPECT_FLOAT_EQ(k.RcpDstSize[1], 1.0f / 720.0f);
    EXPECT_EQ(k.PaperWhite, 250.0f);
    EXPECT_EQ(k.MaxBrightness, 4000.0f);
    EXPECT_EQ(k.DebugMode, 2u);
}

TEST(CompositionSettings, ReadFromTheSettingsTree)
{
    // These are the defaults of the settings tree: sharpening filter, A = −0.75, 45°, spread 1,
    // strength 0.1, no magnifier.
    const SdrSettings sdr = CurrentSdrSettings();
    EXPECT_EQ(sdr.upsampleFilter, kSharpening);
    EXPECT_EQ(sdr.bicubicWeight, -0.75f);
    EXPECT_EQ(sdr.sharpenRotationDegrees, 45.0f);
    EXPECT_EQ(sdr.sharpenSpread, 1.0f);
    EXPECT_FLOAT_EQ(sdr.sharpenStrength, 0.1f);
    EXPECT_EQ(sdr.magnify, 0);

    // The globals are changed to show that the settings are read on each call, then put back to
    // the defaults so that later tests read the same values.
    MagnifyPixels = 3;
    Graphics::UpsampleFilterSetting = kBicubic;
    EXPECT_EQ(CurrentSdrSettings().magnify, 3);
    EXPECT_EQ(CurrentSdrSettings().upsampleFilter, kBicubic);
    MagnifyPixels = 0;
    Graphics::UpsampleFilterSetting = kSharpening;

    const HdrSettings hdr = CurrentHdrSettings();
    EXPECT_EQ(hdr.paperWhite, 200.0f);
    EXPECT_EQ(hdr.peakBrightness, 1000.0f);
    EXPECT_EQ(hdr.debugMode, kHdrOnly);
}

TEST(CompositionTargets, TheProgramsTargetsAndSizes)
{
    ColorBuffer backBuffer, preDisplay;
    // The native size is taken from Graphics::NativeWidth and NativeHeight, which are set here and
    // reset to 0 afterwards; the display size is whatever the globals already hold.
    Graphics::NativeWidth = 1280;
    Graphics::NativeHeight = 720;
    const Targets targets = ProgramTargets(backBuffer, preDisplay);
    // The scene, overlay and intermediate point at the RenderTargets globals; only the back buffer
    // and pre-display buffer are the caller's.
    EXPECT_EQ(targets.sceneColor, &RenderTargets::MainColorBuffer);
    EXPECT_EQ(targets.uiOverlay, &RenderTargets::UiOverlay);
    EXPECT_EQ(targets.bicubicIntermediate, &RenderTargets::BicubicIntermediate);
    EXPECT_EQ(targets.backBuffer, &backBuffer);
    EXPECT_EQ(targets.preDisplay, &preDisplay);
    EXPECT_EQ(targets.nativeWidth, 1280u);
    EXPECT_EQ(targets.nativeHeight, 720u);
    EXPECT_EQ(targets.displayWidth, Graphics::DisplayWidth);
    EXPECT_EQ(targets.displayHeight, Graphics::DisplayHeight);
    Graphics::NativeWidth = 0;
    Graphics::NativeHeight = 0;
}

} // namespace
