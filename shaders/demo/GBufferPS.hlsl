// The deferred model's G-buffer: diffuse colour, the two-channel normal and
// the specular mask.
#include "SceneLighting.hlsli"

struct GBufferTargets
{
    float4 color : SV_Target0;
    float2 normal : SV_Target1;
    float2 material : SV_Target2;
};

GBufferTargets main(ModelVSOutput input)
{
    float texelLength;
    const float3 tangentNormal = TangentSpaceNormal(texNormal.Sample(sampler0, input.texCoord), texelLength);
    const float3 normal = SurfaceNormal(tangentNormal, input.tangent, input.bitangent, input.normal);

    GBufferTargets output;
    output.color = float4(texDiffuse.Sample(sampler0, input.texCoord).rgb, 1.0);
    output.normal = EncodeNormal(normal);
    output.material = float2(texSpecular.Sample(sampler0, input.texCoord).g, 0.0);
    return output;
}
