// Expands each glyph record (one instance) into a quad of four strip
// vertices: the glyph's cell with its border, placed in text space and
// mapped to clip space.
#include "TextRS.hlsli"

cbuffer cbFontParams : register(b0)
{
    float2 Scale;     // text space to clip space
    float2 Offset;
    float2 InvTexDim; // 1 / the font texture's size
    float TextSize;   // the font's height in text space
    float TextScale;  // text-space units per font texel
    float DstBorder;  // SrcBorder in text space
    uint SrcBorder;
};

struct GlyphInstance
{
    float2 ScreenPos : POSITION; // the cell's top-left corner in text space
    uint4 Glyph : TEXCOORD;      // texel x, texel y, width, the font's height
    uint VertexID : SV_VertexID;
};

GlyphVertex main(GlyphInstance input)
{
    const float2 corner = float2(input.VertexID & 1, input.VertexID >> 1);
    const float2 cellTexels = float2(input.Glyph.zw);
    const float2 border = float2(SrcBorder, SrcBorder);

    const float2 texel = float2(input.Glyph.xy) - border + corner * (cellTexels + 2.0 * border);
    const float2 cellSize = float2(cellTexels.x * TextScale, TextSize);
    const float2 position = input.ScreenPos - DstBorder + corner * (cellSize + 2.0 * DstBorder);

    GlyphVertex output;
    output.Position = float4(position * Scale + Offset, 0.0, 1.0);
    output.TexCoord = texel * InvTexDim;
    return output;
}
