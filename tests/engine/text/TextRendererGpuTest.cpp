// The text renderer on lavapipe with the Vulkan validation layer on (any
// message fails the test): its pipelines build without complaint, glyphs
// land where the glyph table puts them (read back and compared with a CPU
// reference of the quads), long formatted text is drawn whole, and the
// settings draw their values as their formats say.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "OverlayTestDevice.h"
#include "engine/framework/EngineTuning.h"
#include "engine/framework/TextRenderer.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/RenderTargets.h"

namespace {

constexpr uint32_t kTargetWidth = 64;
constexpr uint32_t kTargetHeight = 48;

class TextRendererGpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gputest::StartWithRenderTargets(kTargetWidth, kTargetHeight);
        if (Graphics::Device != nullptr)
            s_InitializeMessages = gputest::StandardErrorOf(TextRenderer::Initialize);
    }
    static void TearDownTestSuite() { gputest::StopWithRenderTargets(); }

    void SetUp() override { ASSERT_NE(Graphics::Device, nullptr); }

    static std::string s_InitializeMessages;
};

std::string TextRendererGpuTest::s_InitializeMessages;

// Records a draw into the cleared overlay (text space = its pixels) and
// returns the overlay's RGBA8 texels.
template <class Draw>
std::vector<uint8_t> DrawIntoOverlay(Draw draw)
{
    ColorBuffer& target = RenderTargets::UiOverlay;
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Text Test");
    recorder.Transition(target, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    recorder.ClearColor(target.GetRtv(), clear);
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = target.GetRtv();
    recorder.SetRenderTargets(1, &rtv);
    recorder.SetViewportAndScissor(0, 0, kTargetWidth, kTargetHeight);
    TextWriter writer(recorder, float(kTargetWidth), float(kTargetHeight));
    writer.Begin();
    draw(writer);
    recorder.Finish(true);
    return gputest::ReadBackTexture(target, 4);
}

// A font of 8-texel lines with a 4-texel distance border (so that even a
// cell's corner pixels, a quarter texel inside, are fully covered): 'A' is a filled
// 4-texel cell; 'B' a 6-texel cell whose left half is filled, so a glyph read
// from the wrong place of the texture shows.
constexpr uint16_t kFontHeight = 8;
constexpr uint16_t kBorder = 4;
constexpr uint32_t kFontTextureWidth = 32;
constexpr uint32_t kFontTextureHeight = 16;

struct FilledTexels {
    uint32_t x, y, width, height;
};
const TextRenderer::Glyph kGlyphA = {4, 4, 4, 1, 6};
const TextRenderer::Glyph kGlyphB = {16, 4, 6, 0, 7};
const FilledTexels kFilledA = {4, 4, 4, 8};
const FilledTexels kFilledB = {16, 4, 3, 8};

bool CreateTestFont(TextRenderer::Font& font)
{
    std::vector<uint8_t> texels(kFontTextureWidth * kFontTextureHeight, 0);
    for (const FilledTexels& f : {kFilledA, kFilledB})
        for (uint32_t y = f.y; y < f.y + f.height; ++y)
            for (uint32_t x = f.x; x < f.x + f.width; ++x)
                texels[y * kFontTextureWidth + x] = 255;
    return font.Create({{'A', kGlyphA}, {'B', kGlyphB}}, kFontHeight, kBorder, kFontTextureWidth,
                       kFontTextureHeight, texels.data());
}

// Pixel rectangle [x0, x1) x [y0, y1).
struct Rect {
    float x0, y0, x1, y1;
    bool Contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Where a glyph's filled texels land for a cursor at (x, y) at `scale`
// target pixels per texel: worked out from the glyph table on its own.
Rect FilledRect(const TextRenderer::Glyph& glyph, const FilledTexels& filled, float x, float y, float scale)
{
    const float left = x + glyph.bearing * scale + (float(filled.x) - glyph.x) * scale;
    const float top = y + (float(filled.y) - glyph.y) * scale;
    return {left, top, left + filled.width * scale, top + filled.height * scale};
}

struct Rgba8 {
    int r, g, b, a;
};

bool InAny(const std::vector<Rect>& rects, float x, float y)
{
    for (const Rect& r : rects)
        if (r.Contains(x, y))
            return true;
    return false;
}

// Compares every pixel with the reference colour at its centre.
template <class Reference>
void ExpectPixels(const std::vector<uint8_t>& pixels, Reference reference)
{
    ASSERT_EQ(pixels.size(), size_t(kTargetWidth) * kTargetHeight * 4);
    int wrong = 0;
    for (uint32_t y = 0; y < kTargetHeight; ++y) {
        for (uint32_t x = 0; x < kTargetWidth; ++x) {
            const Rgba8 expected = reference(x + 0.5f, y + 0.5f);
            const uint8_t* p = &pixels[(size_t(y) * kTargetWidth + x) * 4];
            const int actual[4] = {p[0], p[1], p[2], p[3]};
            const int want[4] = {expected.r, expected.g, expected.b, expected.a};
            for (int c = 0; c < 4; ++c) {
                if (std::abs(actual[c] - want[c]) > 1 && wrong++ < 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << actual[c]
                                  << ", expected " << want[c];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(TextRendererGpuTest, PipelinesBuiltWithoutComplaint)
{
    EXPECT_EQ(s_InitializeMessages, "");
    EXPECT_NE(TextRenderer::RootSignature.GetSignature(), nullptr);
    for (const GraphicsPipeline* pipeline : {&TextRenderer::TextPipeline, &TextRenderer::TextScenePipeline,
                                              &TextRenderer::ShadowPipeline, &TextRenderer::ShadowScenePipeline})
        EXPECT_NE(pipeline->GetPipelineStateObject(), nullptr);
    EXPECT_EQ(TextRenderer::TextPipeline.GetDesc().RTVFormats[0], RenderTargets::UiOverlay.GetFormat());
    EXPECT_EQ(TextRenderer::TextScenePipeline.GetDesc().RTVFormats[0], RenderTargets::MainColorBuffer.GetFormat());
    EXPECT_EQ(TextRenderer::ShadowScenePipeline.GetDesc().DSVFormat, DXGI_FORMAT_UNKNOWN);
}

TEST_F(TextRendererGpuTest, GlyphsLandWhereTheTablePutsThem)
{
    TextRenderer::Font font;
    ASSERT_TRUE(CreateTestFont(font));
    constexpr float kScale = 2.0f;

    const std::vector<uint8_t> pixels = DrawIntoOverlay([&](TextWriter& writer) {
        writer.SetFont(&font, kFontHeight * kScale);
        writer.SetColor(1.0f, 0.5f, 0.25f, 1.0f);
        writer.SetLeftMargin(10.0f);
        writer.SetCursorX(10.0f);
        writer.SetCursorY(4.0f);
        // '?' has no glyph: nothing, and the cursor stays.
        writer.DrawString("AB\nB?A");
    });

    // Cursor advances from the table: A by 6 texels, B by 7; the new line
    // returns to the margin one text size lower.
    const float line2 = 4.0f + kFontHeight * kScale;
    const std::vector<Rect> text = {
        FilledRect(kGlyphA, kFilledA, 10.0f, 4.0f, kScale),
        FilledRect(kGlyphB, kFilledB, 10.0f + 6 * kScale, 4.0f, kScale),
        FilledRect(kGlyphB, kFilledB, 10.0f, line2, kScale),
        FilledRect(kGlyphA, kFilledA, 10.0f + 7 * kScale, line2, kScale),
    };
    ExpectPixels(pixels, [&](float x, float y) {
        return InAny(text, x, y) ? Rgba8{255, 128, 64, 255} : Rgba8{0, 0, 0, 0};
    });
}

TEST_F(TextRendererGpuTest, DropShadowBeneathTheText)
{
    TextRenderer::Font font;
    ASSERT_TRUE(CreateTestFont(font));
    constexpr float kScale = 2.0f;
    constexpr float kShadowTexels = 1.0f;

    const std::vector<uint8_t> pixels = DrawIntoOverlay([&](TextWriter& writer) {
        writer.SetFont(&font, kFontHeight * kScale);
        writer.SetColor(1.0f, 1.0f, 1.0f, 0.5f);
        writer.EnableDropShadow(true);
        writer.SetShadowOffset(kShadowTexels, kShadowTexels);
        writer.SetShadowParams(1.0f, 1.0f);
        writer.SetCursorX(20.0f);
        writer.SetCursorY(10.0f);
        writer.DrawString("A");
    });

    const Rect glyph = FilledRect(kGlyphA, kFilledA, 20.0f, 10.0f, kScale);
    const float d = kShadowTexels * kScale;
    const Rect shadow = {glyph.x0 + d, glyph.y0 + d, glyph.x1 + d, glyph.y1 + d};
    // Half-transparent white, premultiplied, over the opaque black shadow.
    ExpectPixels(pixels, [&](float x, float y) {
        const bool inGlyph = glyph.Contains(x, y);
        const bool inShadow = shadow.Contains(x, y);
        if (inGlyph)
            return inShadow ? Rgba8{128, 128, 128, 255} : Rgba8{128, 128, 128, 128};
        return inShadow ? Rgba8{0, 0, 0, 255} : Rgba8{0, 0, 0, 0};
    });
}

// A font whose every printable character advances the cursor by its own
// code (at one text-space unit per texel) and draws nothing visible: where
// the cursor ends tells what was drawn.
bool CreateAdvanceFont(TextRenderer::Font& font)
{
    std::map<uint32_t, TextRenderer::Glyph> glyphs;
    for (uint16_t c = 32; c < 127; ++c)
        glyphs[c] = {1, 1, 1, 0, c};
    const std::vector<uint8_t> texels(4 * 4, 0);
    return font.Create(std::move(glyphs), 1, 1, 4, 4, texels.data());
}

float AdvanceOf(const std::string& text)
{
    float sum = 0.0f;
    for (unsigned char c : text)
        sum += float(c);
    return sum;
}

// The cursor's advance over one draw.
template <class Draw>
float MeasureAdvance(TextWriter& writer, Draw draw)
{
    writer.SetCursorX(0.0f);
    draw(writer);
    return writer.GetCursorX();
}

TEST_F(TextRendererGpuTest, FormattedTextOfAnyLengthIsDrawnWhole)
{
    TextRenderer::Font font;
    ASSERT_TRUE(CreateAdvanceFont(font));
    DrawIntoOverlay([&](TextWriter& writer) {
        writer.SetFont(&font, 1.0f);
        // Around the 256-character buffer, and far past it.
        for (size_t length : {0u, 1u, 254u, 255u, 256u, 257u, 1000u}) {
            std::string body;
            for (size_t i = 0; i < length; ++i)
                body += char('a' + i % 26);
            const std::string expected = "<" + body + "|" + std::to_string(length) + ">";
            const float advance = MeasureAdvance(
                writer, [&](TextWriter& w) { w.DrawFormattedString("<%s|%zu>", body.c_str(), length); });
            EXPECT_EQ(advance, AdvanceOf(expected)) << "a body of " << length;
        }
    });
}

BoolVar g_DrawnBool("Text Test/Bool", true);
NumVar g_DrawnNum("Text Test/Num", 1.5f, 0.0f, 10.0f, 0.5f);
ExpVar g_DrawnExp("Text Test/Exp", 4.0f, 0.0f, 16.0f, 1.0f);
IntVar g_DrawnInt("Text Test/Int", -7, -100, 100, 1);
const char* const kDrawnLabels[] = {"Off", "On Air"};
EnumVar g_DrawnEnum("Text Test/Enum", 1, 2, kDrawnLabels);
CallbackTrigger g_DrawnTrigger("Text Test/Trigger", [](void*) {});

TEST_F(TextRendererGpuTest, SettingsDrawTheirValues)
{
    TextRenderer::Font font;
    ASSERT_TRUE(CreateAdvanceFont(font));
    DrawIntoOverlay([&](TextWriter& writer) {
        writer.SetFont(&font, 1.0f);
        auto drawn = [&](EngineVar& setting) {
            return MeasureAdvance(writer, [&](TextWriter& w) { setting.DrawValue(w); });
        };
        g_DrawnBool = true;
        EXPECT_EQ(drawn(g_DrawnBool), AdvanceOf("[X]"));
        g_DrawnBool = false;
        EXPECT_EQ(drawn(g_DrawnBool), AdvanceOf("[-]"));
        // Left-aligned in 11 columns.
        EXPECT_EQ(drawn(g_DrawnNum), AdvanceOf("1.500000   "));
        EXPECT_EQ(drawn(g_DrawnExp), AdvanceOf("4.000000   "));
        EXPECT_EQ(drawn(g_DrawnInt), AdvanceOf("-7         "));
        EXPECT_EQ(drawn(g_DrawnEnum), AdvanceOf("On Air"));

        // The spinner: still before the trigger fires, then a quarter turn
        // every 8 draws while the 64-draw count runs down.
        EXPECT_EQ(drawn(g_DrawnTrigger), AdvanceOf("[-]"));
        g_DrawnTrigger.Activate();
        const struct {
            int draw;
            const char* shown;
        } spinner[] = {{0, "[-]"},  {1, "[/]"},  {9, "[|]"},  {17, "[\\]"},
                       {25, "[-]"}, {56, "[\\]"}, {57, "[-]"}, {64, "[-]"}};
        int draws = 0;
        for (const auto& step : spinner) {
            while (draws < step.draw) {
                drawn(g_DrawnTrigger);
                ++draws;
            }
            EXPECT_EQ(drawn(g_DrawnTrigger), AdvanceOf(step.shown)) << "draw " << step.draw;
            ++draws;
        }
        EXPECT_EQ(g_DrawnTrigger.GetBangDisplay(), 0);
    });
}

} // namespace
