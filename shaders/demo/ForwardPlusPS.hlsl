// Forward+: ambient and sun, then the local lights listed for the pixel's
// tile of the light grid.
#include "SceneLighting.hlsli"

float3 main(ModelVSOutput input) : SV_Target0
{
    float ao;
    const Surface s = ForwardSurface(input, ao);
    float3 color = AmbientLight(s, ao) + SunLight(s, input.shadowCoord);
    color += TileLights(s, uint2(input.position.xy));
    return color;
}
