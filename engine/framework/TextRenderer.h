// Strings drawn as instanced glyph quads from a signed-distance-field font:
// the root signature and the four pipelines, the font objects, and
// TextWriter, the drawing context on a graphics recorder.
#pragma once

#include <d3d12.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/Texture.h"

class GraphicsRecorder;

namespace TextRenderer {

// Root parameters of "TextRenderer".
constexpr UINT kVertexConstants = 0;
constexpr UINT kPixelConstants = 1;
constexpr UINT kFontTexture = 2;

// One glyph of a font, in font texels.
struct Glyph {
    uint16_t x = 0;      // the cell's left edge in the texture
    uint16_t y = 0;      // its top edge
    uint16_t width = 0;  // the cell's width; every cell is the font's height tall
    int16_t bearing = 0; // from the cursor to the cell's left edge
    uint16_t advance = 0;
};

// A glyph table and its distance texture (one R8_UNORM texel per font texel,
// 0.5 on the outlines, 1 inside and 0 outside at `borderSize` texels from
// them; every cell keeps that much room around it in the texture).
class Font {
public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font() { m_Texture.Destroy(); }

    // False when the texture cannot be made; `texels` holds width * height bytes.
    bool Create(std::map<uint32_t, Glyph> glyphs, uint16_t height, uint16_t borderSize, uint32_t textureWidth,
                uint32_t textureHeight, const uint8_t* texels);

    const Glyph* GetGlyph(uint32_t character) const;
    uint16_t GetHeight() const { return m_Height; }
    uint16_t GetBorderSize() const { return m_BorderSize; }
    uint32_t GetTextureWidth() const { return m_TextureWidth; }
    uint32_t GetTextureHeight() const { return m_TextureHeight; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetTextureSrv() const { return m_Texture.GetSRV(); }

private:
    std::map<uint32_t, Glyph> m_Glyphs;
    uint16_t m_Height = 0;
    uint16_t m_BorderSize = 0;
    uint32_t m_TextureWidth = 0;
    uint32_t m_TextureHeight = 0;
    Texture m_Texture;
};

// The glyph instance record of the vertex stream: one per drawn glyph.
struct GlyphInstance {
    float x, y;                                  // the cell's top-left corner in text space
    uint16_t texelX, texelY, width, fontHeight; // R16G16B16A16_UINT
};
static_assert(sizeof(GlyphInstance) == 16, "the input layout's stride");

// Fonts by name; nothing fills it in this program.
extern std::map<std::wstring, std::unique_ptr<Font>> FontMap;

extern ShaderRootSignature RootSignature;
extern GraphicsPipeline TextPipeline;        // into the UI overlay's format
extern GraphicsPipeline TextScenePipeline;   // into the main colour buffer's format
extern GraphicsPipeline ShadowPipeline;
extern GraphicsPipeline ShadowScenePipeline;

// After the render-target set exists: the pipelines take its formats.
void Initialize();
// Empties the font map; each font releases its texture.
void Shutdown();

} // namespace TextRenderer

// Draws strings on a recorder whose render target and viewport the caller
// has set. Text space spans the view size given at construction (y down) and
// maps onto the viewport.
class TextWriter {
public:
    explicit TextWriter(GraphicsRecorder& recorder, float viewWidth = 1920.0f, float viewHeight = 1080.0f);

    // Binds the root signature and the text pipeline, into the main colour
    // buffer's format when `sceneTarget`, else the overlay's.
    void Begin(bool sceneTarget = false);

    // Null draws nothing; the size is the height of a line in text space.
    void SetFont(const TextRenderer::Font* font, float textSize);
    void SetTextSize(float textSize);
    // Straight alpha; drawn premultiplied.
    void SetColor(float r, float g, float b, float a = 1.0f);
    void EnableDropShadow(bool enable) { m_EnableShadow = enable; }
    // In font texels; the shadow is drawn displaced by it.
    void SetShadowOffset(float x, float y);
    void SetShadowParams(float opacity, float hardness);

    void SetCursorX(float x) { m_CursorX = x; }
    void SetCursorY(float y) { m_CursorY = y; }
    void SetLeftMargin(float x) { m_LeftMargin = x; }
    float GetCursorX() const { return m_CursorX; }
    float GetCursorY() const { return m_CursorY; }
    float GetLineHeight() const { return m_TextSize; }
    void NewLine();

    void DrawString(const char* text);
    void DrawString(const std::string& text) { DrawString(text.c_str()); }
    // Any length: text longer than the usual buffer is formatted on the heap.
    void DrawFormattedString(const char* format, ...);

    // The records of the characters up to the first zero, appended to
    // `instances`; moves the cursor as drawing would. Returns how many.
    size_t BuildGlyphInstances(const char* text, std::vector<TextRenderer::GlyphInstance>& instances);

private:
    struct VertexConstants {
        float Scale[2];
        float Offset[2];
        float InvTexDim[2];
        float TextSize;
        float TextScale;
        float DstBorder;
        uint32_t SrcBorder;
        float Padding[2];
    };
    struct PixelConstants {
        float Color[4];
        float ShadowOffset[2];
        float ShadowHardness;
        float ShadowOpacity;
        float HeightRange;
        float Padding[3];
    };
    static_assert(sizeof(VertexConstants) == 48 && sizeof(PixelConstants) == 48, "cbFontParams");

    void ApplyRenderState();
    void UpdateScale();
    void UpdateShadowOffset();

    GraphicsRecorder& m_Recorder;
    const TextRenderer::Font* m_Font = nullptr;
    float m_ViewWidth;
    float m_ViewHeight;
    float m_TextSize = 0.0f;
    float m_Scale = 0.0f; // text space per font texel
    float m_CursorX = 0.0f;
    float m_CursorY = 0.0f;
    float m_LeftMargin = 0.0f;
    bool m_SceneTarget = false;
    bool m_EnableShadow = false;
    float m_ShadowOffsetTexels[2] = {};
    VertexConstants m_VSParams = {};
    PixelConstants m_PSParams = {};
    bool m_VSConstantsDirty = true;
    bool m_PSConstantsDirty = true;
    bool m_TextureDirty = true;
};
