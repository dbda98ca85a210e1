// Depth of field on lavapipe with the validation layer on, at 144 x 72: a
// grid of 9 x 5 tiles, so the classification's 8 x 8 groups run threads
// past the grid and the last tile row is half outside the image. Every pass
// is checked against the CPU model of DofReference.h on the inputs it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DofReference.h"
#include "EffectImages.h"
#include "PostChainTestSupport.h"
#include "effects/DepthOfField.h"

namespace {

using namespace effecttest;
using dofref::Image;
using dofref::Tile;
using dofref::TileSet;
using dofref::V3;
using postchain::ReadWords;

constexpr uint32_t kWidth = 144;
constexpr uint32_t kHeight = 72;
constexpr dofref::Size kFull = {kWidth, kHeight};
constexpr dofref::Size kHalf = {kWidth / 2, kHeight / 2};
constexpr dofref::Size kTiles = {9, 5};
constexpr float kNear = 1.0f;
// "FG Range" 100 is then 0.05 of the normalised depth.
constexpr float kFar = 2000.0f;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gputest::StartDeviceWithTargets(kWidth, kHeight);
        // lavapipe loads typed R11G11B10 views; the device's start-up would
        // have found so.
        Graphics::TypedUavLoadR11G11B10 = true;
        DepthOfField::Initialize();
    }
    void TearDown() override { gputest::StopDevice(); }
};
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// The settings, set on the effect and as the model reads them.
struct Knobs : dofref::Settings {
    float fgRange = 100.0f;
};

dofref::Settings Apply(Knobs k)
{
    using namespace DepthOfField;
    postchain::SetSetting(FocalCenter, k.focalCenter);
    postchain::SetSetting(FocalRadius, k.focalRadius);
    postchain::SetSetting(FgRange, k.fgRange);
    postchain::SetSetting(AntiSparkle, k.antiSparkle);
    PreFilter = k.preFilter;
    MedianFilter = k.medianFilter;
    MedianAlpha = k.medianAlpha;
    ForceFastPath = k.forceFastPath;
    ForceSlowPath = k.forceSlowPath;
    DebugMode = k.debugMode;
    DebugTiles = k.debugTiles;
    Enable = true;
    k.focalCenter = double(float(FocalCenter));
    k.focalRadius = double(float(FocalRadius));
    k.foregroundRange = double(float(FgRange) / kFar);
    return k;
}

uint16_t DepthCode(double z) { return uint16_t(std::lround(std::clamp(z, 0.0, 1.0) * 65535.0)); }

// A scene: linear depth as stored (16-bit codes) and colour exact in
// R11G11B10.
struct Scene {
    Image<double> depth{kFull};
    Image<V3> color{kFull};

    void SetDepth(uint32_t x, uint32_t y, double z) { depth.at(x, y) = DepthCode(z) / 65535.0; }
};

std::vector<uint32_t> Packed(const Image<V3>& image)
{
    std::vector<uint32_t> words;
    for (const V3& c : image.texels)
        words.push_back(PackR11G11B10(c[0], c[1], c[2]));
    return words;
}

Image<V3> Unpacked(dofref::Size size, const std::vector<uint32_t>& words)
{
    Image<V3> image(size);
    for (size_t i = 0; i < words.size(); ++i) {
        const Rgb c = UnpackR11G11B10(words[i]);
        image.texels[i] = {c.r, c.g, c.b};
    }
    return image;
}

Image<V3> ReadColor(ColorBuffer& buffer)
{
    return Unpacked({buffer.GetWidth(), buffer.GetHeight()}, Download<uint32_t>(buffer));
}

Image<double> ReadAlpha(ColorBuffer& buffer)
{
    const std::vector<uint8_t> bytes = Download<uint8_t>(buffer);
    Image<double> image({buffer.GetWidth(), buffer.GetHeight()});
    for (size_t i = 0; i < bytes.size(); ++i)
        image.texels[i] = bytes[i] / 255.0;
    return image;
}

// The queue's elements up to its counter, and whether each tile came once.
TileSet ReadQueue(StructuredBuffer& queue, size_t* count = nullptr)
{
    const uint32_t length = ReadWords(queue.GetCounterBuffer())[0];
    const std::vector<uint32_t> elements = ReadWords(queue);
    TileSet tiles;
    for (uint32_t i = 0; i < length && i < elements.size(); ++i)
        tiles.insert({elements[i] & 0xFFFF, elements[i] >> 16});
    if (count != nullptr)
        *count = length;
    return tiles;
}

void Upload(const Scene& scene)
{
    std::vector<uint16_t> codes;
    for (double z : scene.depth.texels)
        codes.push_back(DepthCode(z));
    effecttest::Upload(RenderTargets::LinearDepth[Graphics::GetFrameCount() & 1], codes.data(), 2);
    const std::vector<uint32_t> colors = Packed(scene.color);
    effecttest::Upload(RenderTargets::MainColorBuffer, colors.data(), 4);
}

void RenderEffect()
{
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Depth of Field Test");
    DepthOfField::Render(recorder, kNear, kFar);
    recorder.Finish(true);
}

// Reports the first few texels that differ beyond the format's rounding.
class Comparison {
public:
    explicit Comparison(std::string what) : m_What(std::move(what)) {}
    ~Comparison() { EXPECT_EQ(m_Failures, 0u) << m_What << ": texels that differ"; }

    void Near(double gpu, double expected, double tolerance, uint32_t x, uint32_t y, int channel)
    {
        if (std::isfinite(gpu) && std::fabs(gpu - expected) <= tolerance)
            return;
        if (m_Failures++ < 8)
            ADD_FAILURE() << m_What << " at " << x << "," << y << " channel " << channel << ": " << gpu
                          << ", expected " << expected;
    }

    // Each channel within two steps of its R11G11B10 field and a little more
    // for the half-float sums in between.
    void Color(const V3& gpu, const V3& expected, uint32_t x, uint32_t y)
    {
        for (int c = 0; c < 3; ++c)
            Near(gpu[c], expected[c], 2.0 * R11G11B10Step(expected[c], c == 2 ? 5 : 6) + 2e-3 * expected[c] + 1e-4,
                 x, y, c);
    }

    void Fail(const std::string& message, uint32_t x, uint32_t y)
    {
        if (m_Failures++ < 8)
            ADD_FAILURE() << m_What << " at " << x << "," << y << ": " << message;
    }

private:
    std::string m_What;
    uint32_t m_Failures = 0;
};

// Colours exact in R11G11B10 that change from pixel to pixel, with a few
// bright ones for the anti-sparkle weights and the median to act on.
V3 PatternColor(uint32_t x, uint32_t y)
{
    if ((x * 7 + y * 13) % 41 == 0)
        return {8.0, 6.0, 4.0};
    return {0.25 + 0.125 * (x % 6), 0.5 + 0.0625 * ((x + 2 * y) % 8), 0.75 + 0.125 * (y % 5)};
}

// Tile columns 0-2 and half of 3 in focus with a near object in front
// (columns 1-2, rows 2-3), a far background to column 6 with another near
// object in front of it (columns 4-5), and columns 7-8 out of focus at
// depths that differ by less than the foreground range: in-focus, fix-up,
// work and fast tiles all occur, and the near objects' blur spreads over
// what lies behind them.
Scene LayeredScene()
{
    Scene scene;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            double z = 0.1;
            if (x >= 112)
                z = 0.13 + 0.02 * ((x / 3 + y / 5) % 3);
            else if (x >= 72 && x < 88 && y >= 24 && y < 44)
                z = 0.05;
            else if (x >= 20 && x < 36 && y >= 40 && y < 60)
                z = 0.02;
            else if (x >= 56)
                z = 0.9;
            scene.SetDepth(x, y, z);
            scene.color.at(x, y) = PatternColor(x, y);
        }
    return scene;
}

// Per tile: the tile-CoC values against the model's; fatal on NaN.
void CheckTileCoC(const Image<V3>& gpu, const Image<double>& depth, const dofref::Settings& s)
{
    const Image<V3> expected = dofref::TileCoC(depth, s);
    Comparison check("tile CoC");
    for (uint32_t ty = 0; ty < kTiles.height; ++ty)
        for (uint32_t tx = 0; tx < kTiles.width; ++tx)
            check.Color(gpu.at(tx, ty), expected.at(tx, ty), tx, ty);
}

// --- Circle of confusion and tile values -------------------------------------

TEST(DepthOfFieldTiles, TheCircleOfConfusionFollowsTheDistanceFromTheFocalCentre)
{
    struct Case {
        float center, radius;
    };
    // The last: a radius of 0 is a focal plane with a finite spread, where
    // 1 / 0 would make the CoC NaN at the centre and infinite elsewhere.
    const Case cases[] = {{0.1f, 0.1f}, {0.5f, 0.25f}, {0.3f, 0.02f}, {1.0f, 0.0f}};
    {
        Knobs knobs;
        knobs.focalRadius = 0.0;
        Apply(knobs);
        EXPECT_TRUE(std::isfinite(DepthOfField::ComputeConstants(kWidth, kHeight, kFar).FocalSpread));
    }
    const double depths[] = {0.0, 0.05, 0.1, 0.103, 0.13, 0.2, 0.29, 0.31, 0.45, 0.5, 0.6, 0.75, 0.99, 1.0};
    for (const Case& c : cases) {
        Knobs knobs;
        knobs.focalCenter = c.center;
        knobs.focalRadius = c.radius;
        const dofref::Settings s = Apply(knobs);
        Scene scene;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                scene.SetDepth(x, y, depths[(y / 16 * kTiles.width + x / 16) % std::size(depths)]);
        Upload(scene);
        RenderEffect();
        SCOPED_TRACE("centre " + std::to_string(c.center) + " radius " + std::to_string(c.radius));
        CheckTileCoC(ReadColor(RenderTargets::DofTileClassification[0]), scene.depth, s);
    }
}

TEST(DepthOfFieldTiles, EachTileHoldsItsNearestAndFarthestDepthAndLargestCoC)
{
    const dofref::Settings s = Apply(Knobs{});
    Scene scene;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            scene.SetDepth(x, y, 0.02 + 0.3 * (postchain::Hash(x, y, 5) % 1000) / 1000.0);
    // One pixel per tile, at a different place in each, holds its extremes.
    for (uint32_t ty = 0; ty < kTiles.height; ++ty)
        for (uint32_t tx = 0; tx < kTiles.width; ++tx) {
            const uint32_t i = tx + ty * kTiles.width;
            const uint32_t y0 = std::min(16 * ty + (i * 5) % 16, kHeight - 1);
            const uint32_t y1 = std::min(16 * ty + (i * 11 + 3) % 16, kHeight - 1);
            scene.SetDepth(16 * tx + (i * 3) % 16, y0, 0.001 * (i + 1));
            scene.SetDepth(16 * tx + (i * 7 + 1) % 16, y1, 0.5 + 0.01 * i);
        }
    Upload(scene);
    RenderEffect();
    CheckTileCoC(ReadColor(RenderTargets::DofTileClassification[0]), scene.depth, s);
}

// --- Queues ----------------------------------------------------------------

TEST(DepthOfFieldQueues, APlaneAtTheFocalCentreQueuesNothingAndLeavesTheImageAsItWas)
{
    struct Case {
        const char* name;
        float center, radius;
        bool debugTiles;
    };
    const Case cases[] = {{"defaults", 0.1f, 0.1f, false},
                          {"debug tiles", 0.1f, 0.1f, true},
                          {"radius 0", float(DepthCode(0.5) / 65535.0), 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Knobs knobs;
        knobs.focalCenter = c.center;
        knobs.focalRadius = c.radius;
        knobs.debugTiles = c.debugTiles;
        Apply(knobs);
        Scene scene;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                scene.SetDepth(x, y, c.center);
                scene.color.at(x, y) = PatternColor(x, y);
            }
        Upload(scene);
        RenderEffect();

        for (StructuredBuffer* queue :
             {&RenderTargets::DofWorkQueue, &RenderTargets::DofFastQueue, &RenderTargets::DofFixupQueue}) {
            size_t length = 1;
            ReadQueue(*queue, &length);
            EXPECT_EQ(length, 0u);
        }
        EXPECT_EQ(ReadWords(DepthOfField::IndirectParameters), (std::vector<uint32_t>{0, 1, 1, 0, 1, 1, 0, 1, 1}));
        EXPECT_EQ(Download<uint32_t>(RenderTargets::MainColorBuffer), Packed(scene.color));
    }
}

TEST(DepthOfFieldQueues, TilesWhoseDepthsSpreadBeyondTheForegroundRangeTakeTheWorkQueue)
{
    // Every tile holds a near object at 0.05 and background beyond the band
    // (clamped to its far edge, 0.2): a spread of 0.15 everywhere.
    Scene scene;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            scene.SetDepth(x, y, (x / 4 + y / 4) % 2 ? 0.05 : 0.9);
    TileSet all;
    for (uint32_t ty = 0; ty < kTiles.height; ++ty)
        for (uint32_t tx = 0; tx < kTiles.width; ++tx)
            all.insert({tx, ty});

    struct Case {
        float fgRange; // 0.05, 0.14, 0.16 and 0.2 of the depth
        bool work;
    };
    for (const Case& c : {Case{100.0f, true}, Case{280.0f, true}, Case{320.0f, false}, Case{400.0f, false}}) {
        SCOPED_TRACE("FG Range " + std::to_string(c.fgRange));
        Knobs knobs;
        knobs.fgRange = c.fgRange;
        const dofref::Settings s = Apply(knobs);
        Upload(scene);
        RenderEffect();
        const dofref::Classification expected =
            dofref::Classify(ReadColor(RenderTargets::DofTileClassification[0]), s);
        EXPECT_EQ(expected.work, c.work ? all : TileSet{});
        EXPECT_EQ(ReadQueue(RenderTargets::DofWorkQueue), c.work ? all : TileSet{});
        EXPECT_EQ(ReadQueue(RenderTargets::DofFastQueue), c.work ? TileSet{} : all);
        EXPECT_TRUE(ReadQueue(RenderTargets::DofFixupQueue).empty());
    }
}

// --- The whole chain -------------------------------------------------------

struct ChainCase {
    const char* name;
    void (*change)(Knobs&);
};

class DepthOfFieldChain : public ::testing::TestWithParam<ChainCase> {};

// Whether the median pick is one of the window's texels whose luminance is
// the window's median, to within the key bits the median drops.
void CheckMedian(const Image<V3>& in, const Image<double>& inAlpha, const Image<V3>& out,
                 const Image<double>& outAlpha, const TileSet& tiles, bool alphaMedian, Comparison& check)
{
    dofref::ForEachHalfTexel(tiles, kHalf, [&](uint32_t x, uint32_t y) {
        std::vector<double> luminance, alphas;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                luminance.push_back(dofref::Luminance(in.clamped(int(x) + dx, int(y) + dy)));
                alphas.push_back(inAlpha.clamped(int(x) + dx, int(y) + dy));
            }
        std::vector<double> sorted = luminance;
        std::nth_element(sorted.begin(), sorted.begin() + 4, sorted.end());
        const double median = sorted[4];
        std::nth_element(alphas.begin(), alphas.begin() + 4, alphas.end());
        bool found = false;
        for (int i = 0; i < 9 && !found; ++i) {
            const int dx = i % 3 - 1, dy = i / 3 - 1;
            found = in.clamped(int(x) + dx, int(y) + dy) == out.at(x, y) &&
                    std::fabs(luminance[i] - median) <= std::ldexp(1.0 + median, -14) &&
                    (alphaMedian || inAlpha.clamped(int(x) + dx, int(y) + dy) == outAlpha.at(x, y));
        }
        if (!found)
            check.Fail("not the median texel of its window", x, y);
        if (alphaMedian && outAlpha.at(x, y) != alphas[4])
            check.Fail("not the median alpha", x, y);
    });
}

TEST_P(DepthOfFieldChain, EveryPassMatchesTheModelOnItsInputs)
{
    Knobs knobs;
    GetParam().change(knobs);
    const dofref::Settings s = Apply(knobs);
    const Scene scene = LayeredScene();
    Upload(scene);
    RenderEffect();

    // Tiling. The 8 x 8 groups of the classification cover 16 x 8 tiles:
    // threads past the grid load shared entries the others read.
    const Image<V3> tiles0 = ReadColor(RenderTargets::DofTileClassification[0]);
    CheckTileCoC(tiles0, scene.depth, s);
    const Image<V3> tiles1 = ReadColor(RenderTargets::DofTileClassification[1]);
    const dofref::Classification classified = dofref::Classify(tiles0, s);
    {
        Comparison check("classification");
        for (uint32_t ty = 0; ty < kTiles.height; ++ty)
            for (uint32_t tx = 0; tx < kTiles.width; ++tx)
                check.Color(tiles1.at(tx, ty), classified.tiles.at(tx, ty), tx, ty);
    }
    size_t lengths[3] = {};
    const TileSet work = ReadQueue(RenderTargets::DofWorkQueue, &lengths[0]);
    const TileSet fast = ReadQueue(RenderTargets::DofFastQueue, &lengths[1]);
    const TileSet fixup = ReadQueue(RenderTargets::DofFixupQueue, &lengths[2]);
    EXPECT_EQ(work, classified.work);
    EXPECT_EQ(fast, classified.fast);
    EXPECT_EQ(fixup, dofref::Fixup(tiles1));
    EXPECT_EQ(lengths[0], work.size()) << "a tile queued twice";
    EXPECT_EQ(lengths[1], fast.size()) << "a tile queued twice";
    EXPECT_EQ(lengths[2], fixup.size()) << "a tile queued twice";
    ASSERT_FALSE(work.empty() || fast.empty() || fixup.empty()) << "the scene no longer fills every queue";
    EXPECT_EQ(ReadWords(DepthOfField::IndirectParameters),
              (std::vector<uint32_t>{uint32_t(lengths[0]), 1, 1, uint32_t(lengths[1]), 1, 1, uint32_t(lengths[2]), 1,
                                     1}));

    TileSet queued = work;
    queued.insert(fast.begin(), fast.end());
    queued.insert(fixup.begin(), fixup.end());

    const dofref::PreFiltered prefiltered = dofref::PreFilter(scene.depth, scene.color, work, fast, fixup, s);
    const Image<V3> presort = ReadColor(RenderTargets::DofPresortBuffer);
    const Image<V3> prefilter = ReadColor(RenderTargets::DofPrefilterBuffer);
    {
        Comparison presortCheck("presort"), prefilterCheck("prefilter");
        dofref::ForEachHalfTexel(queued, kHalf, [&](uint32_t x, uint32_t y) {
            presortCheck.Color(presort.at(x, y), prefiltered.presort.at(x, y), x, y);
            prefilterCheck.Color(prefilter.at(x, y), prefiltered.color.at(x, y), x, y);
        });
    }

    const dofref::Blurred blurred = dofref::MainPass(prefilter, presort, tiles1, work, fast, fixup, s);
    dofref::Blurred blur[2];
    for (int i = 0; i < 2; ++i)
        blur[i] = {ReadColor(RenderTargets::DofBlurColor[i]), ReadAlpha(RenderTargets::DofForegroundAlpha[i])};
    {
        Comparison colorCheck("main pass colour"), alphaCheck("main pass alpha");
        dofref::ForEachHalfTexel(queued, kHalf, [&](uint32_t x, uint32_t y) {
            colorCheck.Color(blur[0].color.at(x, y), blurred.color.at(x, y), x, y);
            alphaCheck.Near(blur[0].alpha.at(x, y), blurred.alpha.at(x, y), 1.5 / 255.0, x, y, 3);
        });
    }

    if (s.medianFilter) {
        Comparison check("median");
        TileSet filtered = work;
        filtered.insert(fast.begin(), fast.end());
        CheckMedian(blur[0].color, blur[0].alpha, blur[1].color, blur[1].alpha, filtered, s.medianAlpha, check);
        dofref::ForEachHalfTexel(fixup, kHalf, [&](uint32_t x, uint32_t y) {
            if (blur[1].color.at(x, y) != blur[0].color.at(x, y) || blur[1].alpha.at(x, y) != blur[0].alpha.at(x, y))
                check.Fail("a fix-up texel not copied", x, y);
        });
    }

    const Image<V3> expected =
        dofref::Combine(scene.color, scene.depth, blur[s.medianFilter ? 1 : 0], tiles1, work, fast, fixup, s);
    const std::vector<uint32_t> input = Packed(scene.color);
    const std::vector<uint32_t> result = Download<uint32_t>(RenderTargets::MainColorBuffer);
    const Image<V3> combined = Unpacked(kFull, result);
    Comparison check("combined colour");
    size_t changed = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + x;
            const Tile tile = {x / 16, y / 16};
            const bool combinedHere =
                s.debugTiles ? queued.count(tile) != 0 : work.count(tile) != 0 || fast.count(tile) != 0;
            changed += result[i] != input[i];
            if (!combinedHere) {
                if (result[i] != input[i])
                    check.Fail("a pixel of an unblurred tile changed", x, y);
                continue;
            }
            check.Color(combined.at(x, y), expected.at(x, y), x, y);
        }
    EXPECT_GT(changed, kWidth * kHeight / 4) << "the blur left the image almost as it was";
}

const ChainCase kChainCases[] = {
    {"Defaults", [](Knobs&) {}},
    {"PreFilterOff", [](Knobs& k) { k.preFilter = false; }},
    {"MedianOff", [](Knobs& k) { k.medianFilter = false; }},
    {"MedianAlpha", [](Knobs& k) { k.medianAlpha = true; }},
    {"NoAntiSparkle", [](Knobs& k) { k.antiSparkle = 0.0; }},
    {"ForceFastPath", [](Knobs& k) { k.forceFastPath = true; }},
    {"ForceSlowPath", [](Knobs& k) { k.forceSlowPath = true; }},
    {"ForceFastPathUnderADebugMode", [](Knobs& k) { k.forceFastPath = true, k.debugMode = 2; }},
    {"DebugForeground", [](Knobs& k) { k.debugMode = 1; }},
    {"DebugBackground", [](Knobs& k) { k.debugMode = 2; }},
    {"DebugForegroundAlpha", [](Knobs& k) { k.debugMode = 3; }},
    {"DebugCoC", [](Knobs& k) { k.debugMode = 4; }},
    {"DebugTiles", [](Knobs& k) { k.debugTiles = true; }},
};
INSTANTIATE_TEST_SUITE_P(Settings, DepthOfFieldChain, ::testing::ValuesIn(kChainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// --- Devices without typed loads of R11G11B10 ------------------------------

TEST(DepthOfFieldDevice, WithoutTypedR11G11B10LoadsTheEffectSwitchesItselfOffAndRecordsNothing)
{
    Apply(Knobs{});
    const Scene scene = LayeredScene();
    Upload(scene);
    const std::vector<uint32_t> records = ReadWords(DepthOfField::IndirectParameters);

    Graphics::TypedUavLoadR11G11B10 = false;
    RenderEffect();
    Graphics::TypedUavLoadR11G11B10 = true;

    EXPECT_FALSE(DepthOfField::Enable);
    // The combine would have loaded the colour through a view of the wrong
    // kind: the frame keeps the sharp image.
    EXPECT_EQ(Download<uint32_t>(RenderTargets::MainColorBuffer), Packed(scene.color));
    EXPECT_EQ(ReadWords(DepthOfField::IndirectParameters), records);
}

} // namespace
