// Copies the premultiplied UI overlay; the blend state does the compositing.
#include "PresentRS.hlsli"

Texture2D<float4> ColorTex : register(t0);

float4 main(float4 position : SV_Position) : SV_Target0
{
    return ColorTex[uint2(position.xy)];
}
