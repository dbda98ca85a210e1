// Deferred: the surface read back from the G-buffer and the depth buffer,
// lit by ambient, the sun and the lights of the pixel's tile with a fixed
// specular power.
#include "SceneLighting.hlsli"

static const float kDeferredSpecularPower = 128.0;

float3 main(FullScreenVSOutput input) : SV_Target0
{
    const uint2 pixel = uint2(input.position.xy);
    const int3 texel = int3(pixel, 0);
    const float depth = DepthTex.Load(texel);
    const float ao = texSSAO.Load(texel);

    // The pixel's corner, not its centre, as the G-buffer pass saw it.
    const float2 clip = float2(pixel) * g_inv_viewport.xy * 2.0 - 1.0;
    const float4 cameraPos = mul(float4(clip.x, -clip.y, depth, 1.0), g_projection_to_camera);
    const float4 worldPos = mul(float4(cameraPos.xyz / cameraPos.w, 1.0), g_camera_to_world);
    const float3 position = worldPos.xyz / worldPos.w;

    Surface s;
    s.diffuse = ColorTex.Load(texel);
    s.specularMask = MaterialTex.Load(texel);
    s.specularPower = kDeferredSpecularPower;
    s.specularScale = (kDeferredSpecularPower + 2.0) / 8.0;
    s.normal = DecodeNormal(NormalTex.Load(texel));
    s.viewDir = normalize(position - g_viewer_pos);
    s.position = position;

    const float3 shadowCoord = mul(float4(position, 1.0), g_model_to_shadow).xyz;
    float3 color = AmbientLight(s, ao) + SunLight(s, shadowCoord);
    color += TileLights(s, pixel);
    return color;
}
