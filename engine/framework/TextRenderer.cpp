/*
 * Builds the text root signature and four pipelines (text and shadow, each into the overlay's and
 * the main colour buffer's format) and implements Font and TextWriter. A TextWriter keeps its
 * vertex and pixel constants on the CPU with dirty flags, and ApplyRenderState uploads only what
 * changed before a draw. DrawString turns each byte of the string into one 16-byte instance
 * record, uploads them as a dynamic vertex buffer and draws one four-vertex strip per instance,
 * with an optional shadow pass first. Initialize must run before any TextWriter::Begin, which
 * binds its root signature and pipeline.
 */
#include "engine/framework/TextRenderer.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <utility>

#include "CompiledShaders/TextPS.h"
#include "CompiledShaders/TextShadowPS.h"
#include "CompiledShaders/TextVS.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/resources/RenderTargets.h"

namespace TextRenderer {

std::map<std::wstring, std::unique_ptr<Font>> FontMap;

ShaderRootSignature RootSignature;
GraphicsPipeline TextPipeline;
GraphicsPipeline TextScenePipeline;
GraphicsPipeline ShadowPipeline;
GraphicsPipeline ShadowScenePipeline;

namespace {

constexpr UINT kRootParameterCount = 3;
constexpr UINT kStaticSamplerCount = 1;

// One record per instance (step rate 1) from slot 0: two floats at byte 0 and four 16-bit integers
// at byte 8, matching GlyphInstance's 16-byte stride.
const D3D12_INPUT_ELEMENT_DESC kGlyphInputLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA, 1},
    {"TEXCOORD", 0, DXGI_FORMAT_R16G16B16A16_UINT, 0, 8, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA, 1},
};

// Size is deduced from the shader byte array, so each pipeline gets the exact length of its
// compiled shader.
template <size_t Size>
void FinalizePipeline(GraphicsPipeline& pipeline, const unsigned char (&pixelShader)[Size], DXGI_FORMAT format)
{
    pipeline.SetRootSignature(RootSignature);
    pipeline.SetRasterizerState(CommonStates::TwoSidedRaster);
    // Premultiplied blending matches SetColor, which multiplies the colour by alpha before upload.
    pipeline.SetBlendState(CommonStates::PremultipliedBlend);
    pipeline.SetDepthStencilState(CommonStates::DepthDisabled);
    pipeline.SetSampleMask(0xFFFFFFFFu);
    pipeline.SetInputLayout(UINT(std::size(kGlyphInputLayout)), kGlyphInputLayout);
    pipeline.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    pipeline.SetVertexShader(g_pTextVS, sizeof(g_pTextVS));
    pipeline.SetPixelShader(pixelShader, Size);
    // No depth format, as depth is disabled.
    pipeline.SetRenderTargetFormat(format, DXGI_FORMAT_UNKNOWN);
    pipeline.Finalize();
}

} // namespace

bool Font::Create(std::map<uint32_t, Glyph> glyphs, uint16_t height, uint16_t borderSize, uint32_t textureWidth,
                  uint32_t textureHeight, const uint8_t* texels)
{
    // The glyph map is moved in, so the caller's map is left empty.
    m_Glyphs = std::move(glyphs);
    m_Height = height;
    m_BorderSize = borderSize;
    m_TextureWidth = textureWidth;
    m_TextureHeight = textureHeight;
    return m_Texture.Create(textureWidth, textureWidth, textureHeight, DXGI_FORMAT_R8_UNORM, texels);
}

const Glyph* Font::GetGlyph(uint32_t character) const
{
    const auto found = m_Glyphs.find(character);
    // Null for a character the font lacks; BuildGlyphInstances then skips it without moving the
    // cursor.
    return found != m_Glyphs.end() ? &found->second : nullptr;
}

void Initialize()
{
    RootSignature.Reset(kRootParameterCount, kStaticSamplerCount);
    // Both constant buffers use register b0, one visible only to the vertex stage and the other
    // only to the pixel stage.
    RootSignature[kVertexConstants].MakeConstantBuffer(0, D3D12_SHADER_VISIBILITY_VERTEX);
    RootSignature[kPixelConstants].MakeConstantBuffer(0, D3D12_SHADER_VISIBILITY_PIXEL);
    RootSignature[kFontTexture].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, 1, D3D12_SHADER_VISIBILITY_PIXEL);
    RootSignature.AddStaticSampler(0, CommonStates::LinearClampSampler, D3D12_SHADER_VISIBILITY_PIXEL);
    // The input-assembler flag is required because the pipelines read the glyph records through an
    // input layout.
    RootSignature.Finalize(L"TextRenderer", D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);

    const DXGI_FORMAT overlayFormat = RenderTargets::UiOverlay.GetFormat();
    const DXGI_FORMAT sceneFormat = RenderTargets::MainColorBuffer.GetFormat();
    FinalizePipeline(TextPipeline, g_pTextPS, overlayFormat);
    FinalizePipeline(TextScenePipeline, g_pTextPS, sceneFormat);
    FinalizePipeline(ShadowPipeline, g_pTextShadowPS, overlayFormat);
    FinalizePipeline(ShadowScenePipeline, g_pTextShadowPS, sceneFormat);
}

void Shutdown()
{
    // Destroying each Font releases its texture in its destructor.
    FontMap.clear();
}

} // namespace TextRenderer

namespace {

// A glyph's quad, as a triangle strip.
constexpr UINT kGlyphVertexCount = 4;

// Formatted text up to this length needs no heap memory.
constexpr size_t kFormatBufferSize = 256;

constexpr float kDefaultShadowOffset = 1.0f; // font texels
constexpr float kDefaultShadowOpacity = 1.0f;
constexpr float kDefaultShadowHardness = 0.5f;

} // namespace

TextWriter::TextWriter(GraphicsRecorder& recorder, float viewWidth, float viewHeight)
    : m_Recorder(recorder), m_ViewWidth(viewWidth), m_ViewHeight(viewHeight)
{
    // Text space (y down) onto clip space (y up).
    m_VSParams.Scale[0] = 2.0f / viewWidth;
    // For a 1920 by 1080 view, x = 960 gives 960 * 2 / 1920 - 1 = 0, and y = 0 gives 0 * -2 / 1080
    // + 1 = 1, the top edge.
    m_VSParams.Scale[1] = -2.0f / viewHeight;
    m_VSParams.Offset[0] = -1.0f;
    m_VSParams.Offset[1] = 1.0f;
    // The defaults are opaque white text and a one-texel shadow offset.
    SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    SetShadowOffset(kDefaultShadowOffset, kDefaultShadowOffset);
    SetShadowParams(kDefaultShadowOpacity, kDefaultShadowHardness);
}

void TextWriter::Begin(bool sceneTarget)
{
    m_SceneTarget = sceneTarget;
    m_Recorder.SetRootSignature(TextRenderer::RootSignature);
    m_Recorder.SetPipelineState(sceneTarget ? TextRenderer::TextScenePipeline : TextRenderer::TextPipeline);
    m_Recorder.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // A new root signature drops every binding.
    m_VSConstantsDirty = true;
    m_PSConstantsDirty = true;
    m_TextureDirty = true;
}

void TextWriter::SetFont(const TextRenderer::Font* font, float textSize)
{
    // The texture is rebound only when the font object changes, so setting the same font again
    // costs no descriptor staging.
    if (font != m_Font)
        m_TextureDirty = true;
    m_Font = font;
    if (font != nullptr) {
        m_VSParams.InvTexDim[0] = 1.0f / float(font->GetTextureWidth());
        m_VSParams.InvTexDim[1] = 1.0f / float(font->GetTextureHeight());
        // With a null font, InvTexDim and SrcBorder keep the values of the previous font.
        m_VSParams.SrcBorder = font->GetBorderSize();
    }
    // The shadow offset is stored in texels and scaled by InvTexDim, so it must be recomputed for
    // the new texture size.
    UpdateShadowOffset();
    SetTextSize(textSize);
}

void TextWriter::SetTextSize(float textSize)
{
    m_TextSize = textSize;
    UpdateScale();
}

void TextWriter::UpdateScale()
{
    // Text-space units per font texel: a text size of 24 with a font 48 texels tall gives 0.5. A
    // null font or a zero height gives 0.
    m_Scale = m_Font != nullptr && m_Font->GetHeight() > 0 ? m_TextSize / float(m_Font->GetHeight()) : 0.0f;
    m_VSParams.TextSize = m_TextSize;
    m_VSParams.TextScale = m_Scale;
    m_VSParams.DstBorder = float(m_VSParams.SrcBorder) * m_Scale;
    m_VSConstantsDirty = true;

    // The distance range in target pixels: text space over the viewport is
    // taken as one unit per pixel.
    const float border = m_Font != nullptr ? float(m_Font->GetBorderSize()) : 0.0f;
    // For example, a border of 8 texels at a scale of 0.5 gives 2 * 8 * 0.5 = 8.
    m_PSParams.HeightRange = 2.0f * border * m_Scale;
    m_PSConstantsDirty = true;
}

void TextWriter::SetColor(float r, float g, float b, float a)
{
    // Straight alpha is premultiplied here: (1, 0, 0, 0.5) is stored as (0.5, 0, 0, 0.5).
    m_PSParams.Color[0] = r * a;
    m_PSParams.Color[1] = g * a;
    m_PSParams.Color[2] = b * a;
    m_PSParams.Color[3] = a;
    m_PSConstantsDirty = true;
}

void TextWriter::SetShadowOffset(float x, float y)
{
    m_ShadowOffsetTexels[0] = x;
    m_ShadowOffsetTexels[1] = y;
    UpdateShadowOffset();
}

void TextWriter::UpdateShadowOffset()
{
    // The shader takes texture coordinates.
    m_PSParams.ShadowOffset[0] = m_ShadowOffsetTexels[0] * m_VSParams.InvTexDim[0];
    // For example, 1 texel on a 512-texel-wide texture becomes 1 / 512 in texture coordinates.
    m_PSParams.ShadowOffset[1] = m_ShadowOffsetTexels[1] * m_VSParams.InvTexDim[1];
    m_PSConstantsDirty = true;
}

void TextWriter::SetShadowParams(float opacity, float hardness)
{
    m_PSParams.ShadowOpacity = opacity;
    m_PSParams.ShadowHardness = hardness;
    m_PSConstantsDirty = true;
}

void TextWriter::NewLine()
{
    m_CursorX = m_LeftMargin;
    // Lines advance by the text size, the line height in text space.
    m_CursorY += m_TextSize;
}

void TextWriter::ApplyRenderState()
{
    if (m_VSConstantsDirty) {
        m_Recorder.SetConstantBuffer(TextRenderer::kVertexConstants, &m_VSParams, sizeof(m_VSParams));
        m_VSConstantsDirty = false;
    }
    if (m_PSConstantsDirty) {
        m_Recorder.SetConstantBuffer(TextRenderer::kPixelConstants, &m_PSParams, sizeof(m_PSParams));
        m_PSConstantsDirty = false;
    }
    // Without a font the texture flag stays set, so the texture is bound at the first draw after a
    // font is set.
    if (m_TextureDirty && m_Font != nullptr) {
        const D3D12_CPU_DESCRIPTOR_HANDLE srv = m_Font->GetTextureSrv();
        m_Recorder.StageDescriptors(TextRenderer::kFontTexture, 0, 1, &srv);
        m_TextureDirty = false;
    }
}

size_t TextWriter::BuildGlyphInstances(const char* text, std::vector<TextRenderer::GlyphInstance>& instances)
{
    const size_t first = instances.size();
    // Stops at the first zero byte.
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') {
            NewLine();
            continue;
        }
        // Each byte is looked up as a code from 0 to 255; multi-byte UTF-8 sequences are not
        // decoded.
        const TextRenderer::Glyph* glyph = m_Font != nullptr ? m_Font->GetGlyph(uint8_t(*c)) : nullptr;
        if (glyph == nullptr)
            continue;
        // x moves from the cursor by the scaled bearing. For example, cursor 10, bearing 2 and
        // scale 0.5 give 11; an advance of 20 then moves the cursor to 20.
        instances.push_back({m_CursorX + float(glyph->bearing) * m_Scale, m_CursorY, glyph->x, glyph->y,
                             glyph->width, m_Font->GetHeight()});
        m_CursorX += float(glyph->advance) * m_Scale;
    }
    // Counts only the records this call appended, because the vector may already hold some.
    return instances.size() - first;
}

void TextWriter::DrawString(const char* text)
{
    // The render state is applied even when nothing is drawn afterwards. Newlines in an otherwise
    // glyphless string still move the cursor.
    ApplyRenderState();

    std::vector<TextRenderer::GlyphInstance> instances;
    if (BuildGlyphInstances(text, instances) == 0)
        return;

    m_Recorder.SetDynamicVertexBuffer(0, instances.size(), sizeof(TextRenderer::GlyphInstance), instances.data());
    const UINT count = UINT(instances.size());
    if (m_EnableShadow) {
        // The shadow is drawn first, from the same instances and constants, so that the text
        // covers it. The text pipeline is then restored so that later draws see the state Begin
        // set.
        m_Recorder.SetPipelineState(m_SceneTarget ? TextRenderer::ShadowScenePipeline : TextRenderer::ShadowPipeline);
        m_Recorder.DrawInstanced(kGlyphVertexCount, count);
        m_Recorder.SetPipelineState(m_SceneTarget ? TextRenderer::TextScenePipeline : TextRenderer::TextPipeline);
    }
    m_Recorder.DrawInstanced(kGlyphVertexCount, count);
}

void TextWriter::DrawFormattedString(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // The first vsnprintf consumes the argument list, so a copy is kept for a second formatting
    // pass into a larger buffer.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    // A negative length means formatting failed, and nothing is drawn.
    if (length < 0) {
        va_end(copy);
        return;
    }
    // Fits with its terminator: up to 255 characters in the 256-byte buffer.
    if (size_t(length) < sizeof(buffer)) {
        va_end(copy);
        DrawString(buffer);
        return;
    }
    // One extra byte for vsnprintf's terminator. For example, a 300-character result gets a
    // 301-byte string that is then resized back to 300.
    std::string longText(size_t(length) + 1, '\0');
    std::vsnprintf(longText.data(), longText.size(), format, copy);
    va_end(copy);
    longText.resize(size_t(length));
    DrawString(longText.c_str());
}
