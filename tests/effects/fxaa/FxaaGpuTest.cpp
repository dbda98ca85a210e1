// FXAA on the Direct3D 12 layer over lavapipe with validation on, in both
// shader variants (typed loads of "Main Color Buffer", or packed words in
// "Post Effects Buffer"), against the CPU model of FxaaReference. After each
// frame the queue, the indirect records and the counters hold what the last
// quadrant (the bottom right one) left, so the fixtures that count items put
// their features there. The render size of 66 x 66 makes quadrants of 33 x 33
// pixels that pass 1's 8 x 8 groups overrun by 7 pixels each way.
#include <d3d12.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../PostChainTestSupport.h"
#include "FxaaReference.h"
#include "GpuTestDevice.h"
#include "d3d12/Validation.h"
#include "effects/FXAA.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace {

using fxaaref::Image;
using fxaaref::Rgb;

constexpr uint32_t kSize = 66;
constexpr uint32_t kHalf = kSize / 2;
constexpr uint32_t kQueueSize = kSize * kSize / 4 + 128;
constexpr uint32_t kLastQueueIndex = kQueueSize - 1;
constexpr uint32_t kPadding = 0xFFFFFFFFu;
// What the queue holds before a frame, so untouched slots show.
constexpr uint32_t kQueueMarker = 0x5EED5EEDu;

[[maybe_unused]] ::testing::Environment* const g_GpuEnvironment =
    ::testing::AddGlobalTestEnvironment(new postchain::GpuEnvironment(kSize, kSize, false));

// What one frame of FXAA left on the GPU.
struct Frame {
    std::vector<Rgb> color;
    std::vector<uint8_t> luma;
    std::vector<uint32_t> queue;
    std::vector<uint32_t> colorQueue;
    std::vector<uint32_t> indirect;
    std::vector<uint32_t> counters;
};

Frame RunFxaa(const Image& image, const fxaaref::Settings& settings, bool typedLoads)
{
    Graphics::TypedUavLoadR11G11B10 = typedLoads;
    FXAA::Initialize();
    postchain::SetSetting(FXAA::ContrastThreshold, settings.contrastThreshold);
    postchain::SetSetting(FXAA::SubpixelRemoval, settings.subpixelRemoval);
    EXPECT_EQ(float(FXAA::ContrastThreshold), settings.contrastThreshold);
    FXAA::Debug = settings.debug;

    std::vector<uint32_t> words(image.color.size());
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = postchain::PackR11G11B10(image.color[i]);
    ColorBuffer& target = typedLoads ? RenderTargets::MainColorBuffer : RenderTargets::PostEffectsBuffer;
    postchain::UploadTexels(target, words.data(), 4);
    postchain::UploadTexels(RenderTargets::LuminanceBuffer, image.luma.data(), 1);
    const std::vector<uint32_t> marked(kQueueSize, kQueueMarker);
    CommandRecorder::UploadBuffer(RenderTargets::FxaaWorkQueue, marked.data(), marked.size() * 4);

    ComputeRecorder& recorder = ComputeRecorder::Begin(L"Post Effects");
    FXAA::Render(recorder, settings.givenLuma);
    recorder.Finish(true);

    Frame frame;
    frame.color = postchain::ReadColors(target);
    frame.luma = postchain::ReadBytes(RenderTargets::LuminanceBuffer);
    frame.queue = postchain::ReadWords(RenderTargets::FxaaWorkQueue);
    frame.colorQueue = postchain::ReadWords(RenderTargets::FxaaColorQueue);
    frame.indirect = postchain::ReadWords(FXAA::IndirectParameters);
    frame.counters = postchain::ReadWords(RenderTargets::FxaaWorkCounters);
    FXAA::Shutdown();
    FXAA::Debug = false;
    return frame;
}

uint32_t Groups(size_t items) { return uint32_t((items + 63) / 64); }

// One orientation's part of the queue: the items in their slots, then the
// padding to a whole group, then nothing written by this frame.
void ExpectQueueSide(const Frame& frame, const std::vector<fxaaref::Item>& expected, bool fromBack)
{
    SCOPED_TRACE(fromBack ? "vertical items, from the back" : "horizontal items, from the front");
    auto slot = [fromBack](size_t k) { return fromBack ? kLastQueueIndex - k : k; };
    const uint32_t groups = Groups(expected.size());
    EXPECT_EQ(frame.indirect[fromBack ? 3 : 0], groups) << "thread groups of pass 2";

    std::map<uint32_t, size_t> slotOfWord;
    for (size_t k = 0; k < expected.size(); ++k)
        slotOfWord[frame.queue[slot(k)]] = slot(k);
    for (const fxaaref::Item& item : expected) {
        const auto found = slotOfWord.find(item.Word());
        if (found == slotOfWord.end()) {
            ADD_FAILURE() << "no item for (" << item.x << ", " << item.y << ") direction " << item.direction
                          << " blend bits " << item.blendBits;
            continue;
        }
        const Rgb queued = postchain::UnpackR11G11B10(frame.colorQueue[found->second]);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(queued.c[c], item.across.c[c]) << "colour across the edge of (" << item.x << ", " << item.y
                                                    << "), channel " << c;
    }
    EXPECT_EQ(slotOfWord.size(), expected.size()) << "items queued twice";
    size_t padding = 0;
    for (size_t k = expected.size(); k < 64 * size_t(groups); ++k)
        padding += frame.queue[slot(k)] == kPadding;
    EXPECT_EQ(padding, 64 * size_t(groups) - expected.size()) << "padding slots";
    if (64 * groups < kQueueSize / 2) {
        EXPECT_NE(frame.queue[slot(64 * groups)], kPadding) << "padding past the last group";
    }
}

// The frame against the model: the last quadrant's queue, records and
// counters, every pixel's colour and luma.
void ExpectMatchesReference(const Frame& frame, const fxaaref::Result& reference, const Image& input, bool given)
{
    ASSERT_TRUE(reference.fragile.empty()) << "the fixture has a decision rounding may tip: "
                                           << reference.fragile.front();
    ASSERT_EQ(frame.queue.size(), size_t(kQueueSize));
    ASSERT_EQ(frame.indirect.size(), 6u);
    const fxaaref::Quadrant& last = reference.quadrants.back();
    ASSERT_EQ(last.x0, kHalf);
    ASSERT_EQ(last.y0, kHalf);
    ExpectQueueSide(frame, last.horizontal, false);
    ExpectQueueSide(frame, last.vertical, true);
    EXPECT_EQ(frame.indirect[1], 1u);
    EXPECT_EQ(frame.indirect[2], 1u);
    EXPECT_EQ(frame.indirect[4], 1u);
    EXPECT_EQ(frame.indirect[5], 1u);
    EXPECT_EQ(frame.counters, (std::vector<uint32_t>{0, 0})) << "counters cleared for the next frame";

    int reported = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const size_t i = input.Index(x, y);
            if (reference.uncertain[i])
                continue; // the device's sampler decides
            const Rgb& want = reference.image.color[i];
            for (int c = 0; c < 3; ++c) {
                const double tolerance = 2 * postchain::FormatStep(want.c[c], c) + 1e-6;
                if (std::fabs(frame.color[i].c[c] - want.c[c]) > tolerance && reported++ < 10)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << frame.color[i].c[c]
                                  << " instead of " << want.c[c] << " (was " << input.color[i].c[c] << ")";
            }
            const int lumaTolerance = given ? 0 : 1;
            if (std::abs(int(frame.luma[i]) - int(reference.image.luma[i])) > lumaTolerance && reported++ < 10)
                ADD_FAILURE() << "luma of (" << x << ", " << y << "): " << int(frame.luma[i]) << " instead of "
                              << int(reference.image.luma[i]);
        }
    }
}

// ---------------------------------------------------------------------------
// Fixtures

const Rgb kGrey{{0.5, 0.5, 0.5}};
const Rgb kDark{{0.0625, 0.125, 0.25}};
const Rgb kBright{{1.0, 0.75, 0.5}};

void Paint(Image& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t luma, const Rgb& color)
{
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            image.luma[image.Index(x, y)] = luma;
            image.color[image.Index(x, y)] = color;
        }
}

Image Dark() { return Image(kSize, kSize, kDark, 0); }

// Lines one pixel wide queue 3 items per pixel of their length, for the line
// and both sides of it, all of the line's orientation; a row adds its two
// ends as horizontal items, and so does a column (its ends see a step
// vertically and horizontally alike, and a tie is a horizontal edge). A block
// two pixels wide and m long queues 4(m - 1) vertical and 8 horizontal ones.
// 65 horizontal and 64 vertical items, or 64 and 65, in the last quadrant,
// the features apart from each other.
Image RowsAndColumns(bool moreHorizontal)
{
    Image image = Dark();
    Paint(image, 36, 42, 41, 43, 255, kBright);
    Paint(image, 36, 48, 41, 49, 255, kBright);
    if (moreHorizontal) {
        Paint(image, 60, 38, 62, 55, 255, kBright); // 64 V, 8 H
        Paint(image, 36, 36, 43, 37, 255, kBright); // with the two rows of 5: 57 H
    } else {
        Paint(image, 60, 38, 62, 53, 255, kBright); // 56 V, 8 H
        Paint(image, 55, 38, 56, 41, 255, kBright); // 9 V, 2 H
        Paint(image, 36, 36, 42, 37, 255, kBright); // with the two rows of 5: 54 H
    }
    return image;
}

// Every pixel differs from its four neighbours, so each is queued: 1089 per
// quadrant, the queue's slots before the padding.
Image Checkerboard()
{
    Image image = Dark();
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            if ((x + y) % 2)
                Paint(image, x, y, x + 1, y + 1, 255, kBright);
    return image;
}

// A step edge 13 pixels long (columns 40-52) between a dark field above row
// 50 and a bright one below it, in the last quadrant. Left of it the rows
// below are dim: an end whose luma falls away from the step. Right of it the
// rows above are light: an end that continues the step. Every edge either
// runs on to the image's border or ends in a third level, so no search sample
// falls on its threshold, not even one that straddles an end (an edge between
// two flat levels that simply stops puts those exactly on it).
Image StepEdge()
{
    Image image = Dark();
    const Rgb dim{{0.25, 0.25, 0.25}}, light{{0.75, 0.625, 0.5}};
    Paint(image, 53, 0, kSize, 50, 191, light);
    Paint(image, 0, 50, 40, kSize, 64, dim);
    Paint(image, 40, 50, kSize, kSize, 255, kBright);
    return image;
}

Image Transposed(const Image& image)
{
    Image out(image.height, image.width);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            out.luma[out.Index(y, x)] = image.luma[image.Index(x, y)];
            out.color[out.Index(y, x)] = image.color[image.Index(x, y)];
        }
    return out;
}

// Black where the luma is 0, white where it is 1: computed from these, luma
// has the same two levels, one of them exactly 0, so the shaders' ties are
// exact ties.
Image GreyFromLuma(Image image)
{
    for (size_t i = 0; i < image.luma.size(); ++i) {
        const double level = image.luma[i] / 255.0;
        image.color[i] = Rgb{{level, level, level}};
    }
    return image;
}

struct Case {
    const char* name;
    std::function<Image()> image;
    fxaaref::Settings settings;
    // The last quadrant's item counts; -1 leaves them to the model.
    int horizontal = -1;
    int vertical = -1;
};

// The fixtures built for the search: every pixel's blend is certain.
bool SearchFixture(const char* name) { return std::string(name).find("StepEdge") != std::string::npos; }

fxaaref::Settings Computed()
{
    fxaaref::Settings settings;
    settings.givenLuma = false;
    return settings;
}
fxaaref::Settings Debug(fxaaref::Settings settings)
{
    settings.debug = true;
    return settings;
}

const Case kCases[] = {
    {"FlatImageQueuesNothing", [] { return Image(kSize, kSize, kGrey, 128); }, {}, 0, 0},
    // Luma computed from a bright colour: the border repeats, so no border
    // pixel meets black outside the image.
    {"FlatImageWithComputedLumaKeepsItsBorder", [] { return Image(kSize, kSize, kBright, 0); }, Computed(), 0, 0},
    {"SixtyFiveHorizontalSixtyFourVertical", [] { return RowsAndColumns(true); }, {}, 65, 64},
    {"SixtyFourHorizontalSixtyFiveVertical", [] { return RowsAndColumns(false); }, {}, 64, 65},
    {"RowsAndColumnsWithComputedLuma", [] { return GreyFromLuma(RowsAndColumns(true)); }, Computed(), 65, 64},
    // Each quadrant queues its 1089 pixels (those of the image's border row
    // as vertical edges) into the queue's 1089 slots before the padding:
    // pass 1's groups must not queue the pixels they overrun.
    {"CheckerboardQueuesEachPixelOnce", Checkerboard, {}, int(kHalf * kHalf - 32), 32},
    {"HorizontalStepEdge", StepEdge, {}},
    {"HorizontalStepEdgeDebugColours", StepEdge, Debug({})},
    {"VerticalStepEdge", [] { return Transposed(StepEdge()); }, {}},
    {"VerticalStepEdgeDebugColours", [] { return Transposed(StepEdge()); }, Debug({})},
    {"RowsAndColumnsDebugColours", [] { return RowsAndColumns(false); }, Debug({}), 64, 65},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FxaaFrameTest : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(FxaaFrameTest, QueueRecordsAndImageFollowTheModel)
{
    ASSERT_NE(Graphics::Device, nullptr);
    const uint32_t messagesBefore = platform::VulkanValidationMessageCount();
    const auto& [c, typedLoads] = GetParam();
    const Image input = c.image();
    const fxaaref::Result reference = fxaaref::Run(input, c.settings);
    const fxaaref::Quadrant& last = reference.quadrants.back();
    if (c.horizontal >= 0) {
        ASSERT_EQ(last.horizontal.size(), size_t(c.horizontal)) << "the fixture's horizontal items";
        ASSERT_EQ(last.vertical.size(), size_t(c.vertical)) << "the fixture's vertical items";
    }

    if (SearchFixture(c.name)) {
        ASSERT_EQ(std::count(reference.uncertain.begin(), reference.uncertain.end(), true), 0)
            << "a search sample of the fixture lies on its threshold";
    }

    const Frame frame = RunFxaa(input, c.settings, typedLoads);
    ExpectMatchesReference(frame, reference, input, c.settings.givenLuma);
    EXPECT_EQ(platform::VulkanValidationMessageCount(), messagesBefore) << "validation messages";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FxaaFrameTest, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         postchain::VariantTestName);

// A pixel whose five-sample contrast equals the threshold is examined; one
// step of float above it, it is not. A dot of luma v on black has the
// contrast v at itself and at its four neighbours; the threshold is set to v
// as the shader reads it (8-bit unorm, correctly rounded). The debug colours
// show which pixels were queued: the dot red (its subpixel blend is 1, kept
// as 0.5), the neighbours dark blue (nothing to blend).
TEST(FxaaThresholdGpu, ContrastEqualToTheThresholdIsExamined)
{
    ASSERT_NE(Graphics::Device, nullptr);
    constexpr uint8_t kDot = 64;
    const float v = float(kDot / 255.0);
    // The value must not depend on how the device converts the unorm.
    ASSERT_EQ(v, float(kDot) * float(1.0 / 255.0));
    ASSERT_EQ(v, float(kDot) / 255.0f);
    Image image = Dark();
    image.luma[image.Index(45, 45)] = kDot;
    const uint32_t dotAndNeighbours[5][2] = {{45, 45}, {45, 44}, {45, 46}, {44, 45}, {46, 45}};

    for (bool typedLoads : {true, false}) {
        SCOPED_TRACE(typedLoads ? "typed" : "packed");
        for (bool atThreshold : {true, false}) {
            SCOPED_TRACE(atThreshold ? "contrast at the threshold" : "threshold one step above");
            fxaaref::Settings settings = Debug({});
            settings.contrastThreshold = atThreshold ? v : std::nextafter(v, 1.0f);
            const fxaaref::Result reference = fxaaref::Run(image, settings);
            ASSERT_EQ(reference.quadrants.back().horizontal.size(), atThreshold ? 5u : 0u);
            const Frame frame = RunFxaa(image, settings, typedLoads);
            ExpectMatchesReference(frame, reference, image, true);

            for (const auto& [x, y] : dotAndNeighbours) {
                const Rgb wanted = !atThreshold ? kDark : x == 45 && y == 45 ? Rgb{{1.0, 0.0, 0.0}} : Rgb{{0, 0, 0.25}};
                const Rgb& got = frame.color[image.Index(x, y)];
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got.c[c], wanted.c[c], 1e-3) << "(" << x << ", " << y << ") channel " << c;
            }
        }
    }
}

// The search on the step edge, worked by hand rather than by the model. Dark
// side of the edge (row 49), pixel x: the edge runs from column 40 to 52, the
// samples along it leave it at the dim end (luma falling away: no match) and
// at the light end (rising on: a match). The nearer end decides; a blend
// below the subpixel amount 16/508 (a dark pixel with a bright row below
// gives s = 1/3, then (7/27)^2 = 0.0672, stored as 16 of 254) keeps that. The
// bright side (row 50) steps the other way, so the light end no longer
// matches and the subpixel amount stays. Vertically the same, transposed.
TEST(FxaaEdgeSearchGpu, NearerMatchingEndSetsTheBlend)
{
    ASSERT_NE(Graphics::Device, nullptr);
    const double subpixel = 16.0 / 508.0;
    struct Spot {
        uint32_t x, y;
        uint32_t direction;
        double blend;
    };
    const Spot spots[] = {
        {45, 49, 1, subpixel},               // dim end at 6.5, light end at 8.5: the dim end is nearer
        {46, 49, 1, subpixel},               // both ends at 8.5: a tie, so the light end's match, 0.5 - 1/2
        {47, 49, 1, 0.5 - 6.5 / 15.0},       // light end at 6.5, dim end at 8.5
        {51, 49, 1, 0.5 - 2.5 / 17.0},       // light end at 2.5, dim end at 14.5
        {51, 50, 0, subpixel},               // bright side: the light end's sample is on the step's side
        {45, 50, 0, 0.5 - 6.5 / 15.0},       // bright side: the dim end at 6.5 matches, the light end at 8.5
    };
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical edge" : "horizontal edge");
        const Image image = vertical ? Transposed(StepEdge()) : StepEdge();
        const fxaaref::Result reference = fxaaref::Run(image, Debug({}));
        const fxaaref::Quadrant& last = reference.quadrants.back();
        const Frame frame = RunFxaa(image, Debug({}), true);
        for (const Spot& spot : spots) {
            const uint32_t x = vertical ? spot.y : spot.x, y = vertical ? spot.x : spot.y;
            SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            const auto& items = vertical ? last.vertical : last.horizontal;
            const auto item = std::find_if(items.begin(), items.end(),
                                           [&](const fxaaref::Item& i) { return i.x == x && i.y == y; });
            ASSERT_NE(item, items.end()) << "the model queues no item";
            EXPECT_EQ(item->direction, spot.direction);
            EXPECT_NEAR(item->blend, spot.blend, 1e-9) << "the model's blend";
            const Rgb& got = frame.color[image.Index(x, y)];
            EXPECT_NEAR(got.c[0], 2 * spot.blend, 0.01) << "red of the debug colour";
            EXPECT_NEAR(got.c[1], 1 - 2 * spot.blend, 0.01) << "green of the debug colour";
            EXPECT_EQ(got.c[2], 0.0);
        }
    }
}

} // namespace
