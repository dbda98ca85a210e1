// Forward: ambient and sun, then every light of the light buffer by its own
// type. Only the lights the buffer holds are read.
#include "SceneLighting.hlsli"

float3 main(ModelVSOutput input) : SV_Target0
{
    float ao;
    const Surface s = ForwardSurface(input, ao);
    float3 color = AmbientLight(s, ao) + SunLight(s, input.shadowCoord);

    const uint lightCount = LightBufferCount();
    for (uint i = 0; i < lightCount; ++i) {
        const LightData light = lightBuffer[i];
        if (light.type <= kShadowedConeLight)
            color += LocalLight(s, light, light.type, i);
    }
    return color;
}
