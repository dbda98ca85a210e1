#include "TextCommon.hlsli"

float4 main(GlyphVertex input) : SV_Target0
{
    return Color * Coverage(input.TexCoord, HeightRange);
}
