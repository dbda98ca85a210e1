// The colour passes of the post effects on the Direct3D 12 layer over
// lavapipe with validation on, with each shader variant: the typed one
// (Graphics::TypedUavLoadR11G11B10 forced true before Initialize, "Main Color
// Buffer" loaded and stored in place) and the packed one (forced false: the
// colour read as a texture, the packed word written to "Post Effects Buffer"
// and brought back by the copy-back pass). A small image of values exact in
// R11G11B10_FLOAT goes in, "Main Color Buffer" and "Luminance" come back and
// are compared with a CPU reference of the tone curve, the HDR-output
// exposure, the two luma views and the bloom pass, and of the log-luma.
// With bloom off the passes add the default black texture; with it on they
// add "Bloom Buffer 1b" (read back after the frame) sampled bilinearly at
// the pixel's centre, at the strength the setting gives. The exposure is the
// buffer's initial data.
#include <d3d12.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../PostChainTestSupport.h"
#include "GpuTestDevice.h"
#include "SmallFloat.h"
#include "d3d12/Validation.h"
#include "effects/FXAA.h"
#include "effects/PostEffects.h"
#include "effects/SSAO.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace {

// Not multiples of 8: the last groups are partly outside the image.
constexpr uint32_t kWidth = 20;
constexpr uint32_t kHeight = 12;
constexpr uint32_t kPixels = kWidth * kHeight;
// What "Luminance" holds before a frame that must not write it.
constexpr uint8_t kLumaMarker = 0x5A;
// Neither the default nor 1, so a pass that drops or ignores it shows.
constexpr double kBloomStrength = 0.75;
// The largest value the packed word keeps finite.
constexpr double kPackCap = 64512.0;

using Rgb = std::array<double, 3>;

// ---------------------------------------------------------------------------
// R11G11B10_FLOAT, written from the format's definition: 5-bit exponent with
// bias 15, 6-bit (red, green) or 5-bit (blue) mantissa, no sign.

Rgb DecodeR11G11B10(uint32_t word)
{
    return {DecodeSmallFloat(word & 0x7FF, 6), DecodeSmallFloat((word >> 11) & 0x7FF, 6),
            DecodeSmallFloat(word >> 22, 5)};
}

uint32_t SmallFloatBits(uint32_t exponent, uint32_t mantissa, int mantissaBits)
{
    return exponent << mantissaBits | mantissa;
}

// One step of the format's precision at v.
double Ulp(double v, int mantissaBits)
{
    const int exponent = v > 0 ? std::max(int(std::floor(std::log2(v))), -14) : -14;
    return std::ldexp(1.0, exponent - mantissaBits);
}

// The packed colour word: clamp, convert to half
// (round to nearest even, as the compiler's half type does), round half a
// unit of the dropped bits, keep the top bits in the R11G11B10 layout.
uint32_t HalfBits(float v)
{
    const _Float16 h = static_cast<_Float16>(v);
    uint16_t bits = 0;
    std::memcpy(&bits, &h, sizeof(bits));
    return bits;
}

uint32_t PackWord(float r, float g, float b)
{
    const float cap = float(kPackCap);
    const uint32_t hr = HalfBits(std::min(r, cap)), hg = HalfBits(std::min(g, cap)), hb = HalfBits(std::min(b, cap));
    const uint32_t red = ((hr + 8) >> 4) & 0x7FF;
    const uint32_t green = ((hg << 7) + 1024) & 0x3FF800;
    const uint32_t blue = ((hb + 16) >> 5) << 22;
    return red | green | blue;
}

// ---------------------------------------------------------------------------
// The reference of the passes.

double Luminance(const Rgb& c) { return 0.212671 * c[0] + 0.715160 * c[1] + 0.072169 * c[2]; }

double ToneCurve(double c)
{
    const double c15 = c * std::sqrt(c);
    return c15 / (c15 + 0.384900182);
}

double LogLuma(double y) { return std::log2(1.0 + 15.0 * y) / 4.0; }

struct Expected {
    Rgb color;
    double luma;
};

Expected SdrToneMap(const Rgb& c, double e)
{
    const Rgb t = {ToneCurve(c[0] * e), ToneCurve(c[1] * e), ToneCurve(c[2] * e)};
    return {t, LogLuma(Luminance(t))};
}

Expected HdrOutput(const Rgb& c, double e)
{
    const Rgb x = {c[0] * e, c[1] * e, c[2] * e};
    return {x, LogLuma(1.0 - std::exp(-Luminance(x)))};
}

Expected LumaAfterExposure(const Rgb& c, double e)
{
    const double v = 1.0 - std::exp(-Luminance({c[0] * e, c[1] * e, c[2] * e}));
    return {{v, v, v}, LogLuma(v)};
}

Expected BloomAdded(const Rgb& c, double) { return {c, LogLuma(Luminance(c))}; }

Expected LumaWithoutExposure(const Rgb& c, double)
{
    const double y = Luminance(c);
    return {{y, y, y}, LogLuma(y)};
}

// The bloom image as the colour pass sees it: "Bloom Buffer 1b" (of the luma
// size, not the render size) filtered bilinearly, clamped at its edges, at
// the centre of render pixel (x, y).
struct BloomImage {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> texels;

    Rgb Texel(int x, int y) const
    {
        x = std::clamp(x, 0, int(width) - 1);
        y = std::clamp(y, 0, int(height) - 1);
        return texels[size_t(y) * width + size_t(x)];
    }

    Rgb AtPixel(uint32_t x, uint32_t y) const
    {
        const double u = (x + 0.5) / kWidth * width - 0.5, v = (y + 0.5) / kHeight * height - 0.5;
        const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
        const double a = u - x0, b = v - y0;
        Rgb sum = {};
        for (int c = 0; c < 3; ++c)
            sum[c] = Texel(x0, y0)[c] * (1 - a) * (1 - b) + Texel(x0 + 1, y0)[c] * a * (1 - b) +
                     Texel(x0, y0 + 1)[c] * (1 - a) * b + Texel(x0 + 1, y0 + 1)[c] * a * b;
        return sum;
    }
};

// ---------------------------------------------------------------------------
// The input: pixel 0 is 0.5 in every channel (1 after the default exposure
// of 2), pixel 1 black, pixels 2 to 9 bright (32 to 16384), the rest from
// 1/32 to 32; every value exact in the format.

std::vector<uint32_t> InputImage()
{
    std::vector<uint32_t> words(kPixels);
    uint32_t state = 12345u;
    auto next = [&state](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 16) % range;
    };
    for (uint32_t i = 0; i < kPixels; ++i) {
        const uint32_t low = i < 10 ? 20 : 10, span = i < 10 ? 8 : 10;
        const uint32_t r = SmallFloatBits(low + next(span), next(64), 6);
        const uint32_t g = SmallFloatBits(low + next(span), next(64), 6);
        const uint32_t b = SmallFloatBits(low + next(span), next(32), 5);
        words[i] = r | g << 11 | b << 22;
    }
    const uint32_t half = SmallFloatBits(14, 0, 6);
    words[0] = half | half << 11 | SmallFloatBits(14, 0, 5) << 22;
    words[1] = 0;
    return words;
}

void Upload(GpuResource& target, const void* texels, uint32_t bytesPerTexel)
{
    D3D12_SUBRESOURCE_DATA data = {};
    data.pData = texels;
    data.RowPitch = LONG_PTR(kWidth) * bytesPerTexel;
    data.SlicePitch = data.RowPitch * kHeight;
    ASSERT_TRUE(CommandRecorder::UploadTexture(target, 1, &data));
}

std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Steps the exposure setting to 2^exponent.
void SetExposureExponent(float exponent)
{
    for (int i = 0; i < 100 && std::log2(PostEffects::HdrExposure.GetValue()) < exponent - 1e-3f; ++i)
        PostEffects::HdrExposure.Increase();
    for (int i = 0; i < 100 && std::log2(PostEffects::HdrExposure.GetValue()) > exponent + 1e-3f; ++i)
        PostEffects::HdrExposure.Decrease();
    ASSERT_FLOAT_EQ(PostEffects::HdrExposure.GetValue(), std::exp2(exponent));
}

// ---------------------------------------------------------------------------

class GpuEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gputest::StartDevice();
        if (Graphics::Device == nullptr)
            return;
        CommonStates::Initialize();
        RenderTargets::Initialize(kWidth, kHeight);
    }
    void TearDown() override { gputest::StopDevice(); }
};

[[maybe_unused]] ::testing::Environment* const g_GpuEnvironment =
    ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

// One frame of the chain with the given variant and settings.
class PostFrame {
public:
    explicit PostFrame(bool typedLoads) : m_TypedLoads(typedLoads)
    {
        PostEffects::BloomEnable = false;
        PostEffects::HdrAdaptiveExposure = false;
        PostEffects::HdrDrawHistogram = false;
        FXAA::Enable = false;
    }
    ~PostFrame()
    {
        PostEffects::Shutdown();
        PostEffects::HdrEnable = true;
        PostEffects::BloomEnable = true;
        postchain::SetSetting(PostEffects::BloomStrength, 0.1);
        PostEffects::HdrAdaptiveExposure = true;
        FXAA::Enable = true;
        FXAA::Debug = false;
        SSAO::DebugDraw = false;
        Graphics::HdrOutputEnabled = false;
        SetExposureExponent(1.0f);
    }

    // Initialises the module (the variants follow the forced flag), uploads
    // the image, marks "Luminance" and renders one frame.
    void Run(const std::vector<uint32_t>& image)
    {
        Graphics::TypedUavLoadR11G11B10 = m_TypedLoads;
        PostEffects::Initialize();
        Upload(RenderTargets::MainColorBuffer, image.data(), 4);
        const std::vector<uint8_t> marker(kPixels, kLumaMarker);
        Upload(RenderTargets::LuminanceBuffer, marker.data(), 1);
        PostEffects::Render();
        m_Color = Words(gputest::ReadBackTexture(RenderTargets::MainColorBuffer, 4));
        m_Luma = gputest::ReadBackTexture(RenderTargets::LuminanceBuffer, 1);
        m_Post = Words(gputest::ReadBackTexture(RenderTargets::PostEffectsBuffer, 4));
        ColorBuffer& bloom = RenderTargets::BloomBuffers[0][1];
        m_Bloom = {bloom.GetWidth(), bloom.GetHeight(), {}};
        for (uint32_t word : Words(gputest::ReadBackTexture(bloom, 4)))
            m_Bloom.texels.push_back(DecodeR11G11B10(word));
    }

    bool m_TypedLoads;
    std::vector<uint32_t> m_Color;
    std::vector<uint8_t> m_Luma;
    std::vector<uint32_t> m_Post;
    BloomImage m_Bloom;
};

enum class Bloom {
    Off,
    Added,   // on: the pass adds it
    Ignored, // on, but the path makes none and adds black
};

struct PassCase {
    const char* name;
    std::function<void()> settings;
    float exposureExponent;
    std::function<Expected(const Rgb&, double)> reference;
    // Typed loads with nothing to add: the colour stays, "Luminance" is not written.
    bool skippedWithTypedLoads = false;
    Bloom bloom = Bloom::Off;
};

const PassCase kPassCases[] = {
    {"SdrToneMap", [] {}, 1.0f, SdrToneMap},
    {"HdrOutput", [] { Graphics::HdrOutputEnabled = true; }, 1.25f, HdrOutput},
    {"LumaViewAfterExposure", [] { FXAA::Debug = true; }, -0.5f, LumaAfterExposure},
    {"BloomAddedUnderSsaoDebug", [] { SSAO::DebugDraw = true; }, 1.0f, BloomAdded},
    {"LumaViewWithoutExposure",
     [] {
         PostEffects::HdrEnable = false;
         FXAA::Debug = true;
     },
     1.0f, LumaWithoutExposure},
    {"SdrWithNothingToAdd", [] { PostEffects::HdrEnable = false; }, 1.0f, BloomAdded, true},
    // Bloom on: the colour that each role starts from is the scene colour plus
    // the strength times the bloom image.
    {.name = "SdrToneMapWithBloom", .settings = [] {}, .exposureExponent = 1.0f, .reference = SdrToneMap,
     .bloom = Bloom::Added},
    {.name = "HdrOutputWithBloom",
     .settings = [] { Graphics::HdrOutputEnabled = true; },
     .exposureExponent = 1.25f,
     .reference = HdrOutput,
     .bloom = Bloom::Added},
    {.name = "LumaViewAfterExposureWithBloom",
     .settings = [] { FXAA::Debug = true; },
     .exposureExponent = -0.5f,
     .reference = LumaAfterExposure,
     .bloom = Bloom::Added},
    {.name = "SdrBloomAdded",
     .settings = [] { PostEffects::HdrEnable = false; },
     .exposureExponent = 1.0f,
     .reference = BloomAdded,
     .bloom = Bloom::Added},
    {.name = "LumaViewWithoutExposureWithBloom",
     .settings =
         [] {
             PostEffects::HdrEnable = false;
             FXAA::Debug = true;
         },
     .exposureExponent = 1.0f,
     .reference = LumaWithoutExposure,
     .bloom = Bloom::Added},
    {.name = "SsaoDebugAddsNoBloom",
     .settings = [] { SSAO::DebugDraw = true; },
     .exposureExponent = 1.0f,
     .reference = BloomAdded,
     .bloom = Bloom::Ignored},
};

void PrintTo(const PassCase& pass, std::ostream* out) { *out << pass.name; }

class ColorPassGpuTest : public ::testing::TestWithParam<std::tuple<PassCase, bool>> {};

TEST_P(ColorPassGpuTest, ColourAndLogLumaFollowTheReference)
{
    ASSERT_NE(Graphics::Device, nullptr);
    const uint32_t messagesBefore = platform::VulkanValidationMessageCount();
    const auto& [pass, typedLoads] = GetParam();

    PostFrame frame(typedLoads);
    pass.settings();
    if (pass.bloom != Bloom::Off) {
        PostEffects::BloomEnable = true;
        postchain::SetSetting(PostEffects::BloomStrength, kBloomStrength);
    }
    SetExposureExponent(pass.exposureExponent);
    const double e = PostEffects::HdrExposure.GetValue();
    const std::vector<uint32_t> input = InputImage();
    frame.Run(input);
    ASSERT_EQ(frame.m_Color.size(), size_t(kPixels));
    ASSERT_EQ(frame.m_Luma.size(), size_t(kPixels));
    ASSERT_EQ(frame.m_Bloom.texels.size(), size_t(frame.m_Bloom.width) * frame.m_Bloom.height);

    const bool skipped = typedLoads && pass.skippedWithTypedLoads;
    EXPECT_EQ(PostEffects::LuminanceWrittenThisFrame(), !skipped);
    int reported = 0;
    for (uint32_t i = 0; i < kPixels; ++i) {
        Rgb in = DecodeR11G11B10(input[i]);
        if (pass.bloom == Bloom::Added) {
            const Rgb bloom = frame.m_Bloom.AtPixel(i % kWidth, i / kWidth);
            for (int c = 0; c < 3; ++c)
                in[c] += kBloomStrength * bloom[c];
        }
        const Expected expected = pass.reference(in, e);
        const Rgb got = DecodeR11G11B10(frame.m_Color[i]);
        for (int c = 0; c < 3; ++c) {
            // The typed store rounds as the device does; the packed word as
            // HalfBits packs it, from a result that float arithmetic may put on
            // either side of a rounding step.
            const double want = std::min(expected.color[c], typedLoads ? INFINITY : kPackCap);
            if (typedLoads && want > 65024.0)
                continue; // beyond the format: the device decides
            const double tolerance = Ulp(want, c == 2 ? 5 : 6) + 1e-6 * want;
            if (std::fabs(got[c] - want) > tolerance && reported++ < 8) {
                ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << got[c] << " instead of " << want
                              << " (input " << in[c] << ", exposure " << e << ")";
            }
        }
        // An 8-bit unorm target: stored saturated.
        const int lumaWanted = skipped ? kLumaMarker : int(std::lround(std::clamp(expected.luma, 0.0, 1.0) * 255.0));
        if (std::abs(int(frame.m_Luma[i]) - lumaWanted) > (skipped ? 0 : 1) && reported++ < 8) {
            ADD_FAILURE() << "pixel " << i << ": log-luma " << int(frame.m_Luma[i]) << " instead of " << lumaWanted;
        }
    }
    if (!typedLoads) {
        EXPECT_EQ(frame.m_Color, frame.m_Post) << "the copy-back brings the packed words over as they are";
    }
    EXPECT_EQ(platform::VulkanValidationMessageCount(), messagesBefore) << "validation messages";
}

INSTANTIATE_TEST_SUITE_P(Passes, ColorPassGpuTest, ::testing::Combine(::testing::ValuesIn(kPassCases), ::testing::Bool()),
                         postchain::VariantTestName);

// The tone curve maps an exposed 1 to 1 / 1.384900182 = 0.72207, which both
// variants store as 0.71875 (92/128 in red and green, 46/64 in blue); its
// log-luma, log2(1 + 15 x 0.72207) / 4 = 0.8911, is stored as 227 of 255.
TEST(ToneCurveGpu, ExposedOneMapsToTheCurvesValue)
{
    ASSERT_NE(Graphics::Device, nullptr);
    for (bool typedLoads : {true, false}) {
        SCOPED_TRACE(typedLoads ? "typed" : "packed");
        PostFrame frame(typedLoads);
        SetExposureExponent(1.0f);
        frame.Run(InputImage());
        const Rgb got = DecodeR11G11B10(frame.m_Color[0]);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(got[c], 0.71875) << "channel " << c;
        EXPECT_EQ(int(frame.m_Luma[0]), 227);
    }
}

// Exposure without the curve keeps float arithmetic exact (a product of two
// floats), so the packed words must be HalfBits' ones bit for bit: the
// half conversion, the rounding of the dropped bits and the cap, which turns
// every value above 64512 into 64512 rather than infinity.
TEST(PackedColorGpu, WordsAreRoundedToHalfAndCappedAt64512)
{
    ASSERT_NE(Graphics::Device, nullptr);
    PostFrame frame(false);
    Graphics::HdrOutputEnabled = true;
    SetExposureExponent(6.25f);
    const float e = PostEffects::HdrExposure.GetValue();
    const std::vector<uint32_t> input = InputImage();
    frame.Run(input);

    int capped = 0, roundedUp = 0, mismatches = 0;
    for (uint32_t i = 0; i < kPixels; ++i) {
        const Rgb in = DecodeR11G11B10(input[i]);
        const float c[3] = {float(in[0]) * e, float(in[1]) * e, float(in[2]) * e};
        const uint32_t want = PackWord(c[0], c[1], c[2]);
        if (frame.m_Post[i] != want && mismatches++ < 8) {
            ADD_FAILURE() << "pixel " << i << ": word " << std::hex << frame.m_Post[i] << " instead of " << want;
        }
        const Rgb decoded = DecodeR11G11B10(want);
        for (int k = 0; k < 3; ++k) {
            capped += c[k] > kPackCap;
            roundedUp += decoded[k] > c[k];
            if (c[k] > kPackCap) {
                EXPECT_EQ(decoded[k], kPackCap);
            }
        }
    }
    EXPECT_GT(capped, 0) << "the image must reach the cap";
    EXPECT_GT(roundedUp, 0) << "the image must round some value up";
    EXPECT_EQ(frame.m_Color, frame.m_Post) << "\"Main Color Buffer\" gets the words through the copy-back";
}

} // namespace
