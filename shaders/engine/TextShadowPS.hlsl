// The glyphs again, displaced, softer and black, beneath the text.
#include "TextCommon.hlsli"

float4 main(GlyphVertex input) : SV_Target0
{
    const float coverage = Coverage(input.TexCoord - ShadowOffset, HeightRange * ShadowHardness);
    return float4(0.0, 0.0, 0.0, ShadowOpacity * coverage);
}
