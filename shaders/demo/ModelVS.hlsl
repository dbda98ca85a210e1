// The colour passes' vertex shader. Instanced draws move a mesh only through
// modelToProjection, so the world position is the model position as it is.
#include "SceneCommon.hlsli"

ModelVSOutput main(SceneVertex input)
{
    ModelVSOutput output;
    output.position = mul(float4(input.position, 1.0), modelToProjection);
    output.worldPos = input.position;
    output.texCoord = input.texcoord0;
    output.viewDir = input.position - g_viewer_pos;
    // No division by w: the sun's shadow projection is orthographic.
    output.shadowCoord = mul(float4(input.position, 1.0), g_model_to_shadow).xyz;
    output.normal = input.normal;
    output.tangent = input.tangent;
    output.bitangent = input.bitangent;
    return output;
}
