// The depth pre-pass and the shadow passes: only the position and, for the
// cut-out test, the texture coordinate.
#include "SceneCommon.hlsli"

DepthVSOutput main(SceneVertex input)
{
    DepthVSOutput output;
    output.position = mul(float4(input.position, 1.0), modelToProjection);
    output.texCoord = input.texcoord0;
    return output;
}
