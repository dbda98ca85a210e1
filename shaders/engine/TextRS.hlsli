// Register layout of the "TextRenderer" root signature: a vertex-shader and a
// pixel-shader constant block both at b0, the font's distance texture at t0
// and the linear clamp sampler at s0 (pixel shader).
//
// The distance texture holds 0.5 on a glyph's outline, rising inside and
// falling outside to 0 and 1 at SrcBorder texels from it; every glyph keeps
// SrcBorder texels of room around its cell.
#ifndef TEXT_RS_HLSLI
#define TEXT_RS_HLSLI

struct GlyphVertex
{
    float4 Position : SV_Position;
    float2 TexCoord : TEXCOORD0;
};

#endif
