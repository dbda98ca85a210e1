// The shadow lookups of the scene shaders, with their registers and sampler:
// the sun map compared at a position that walks across its texels with the
// pixel, and a light's slice of the R16_UNORM light shadow array, compared
// only when a constant asks for it (no light ever does in the demo).
Texture2D<float> texShadow : register(t65);
Texture2DArray<float> lightShadowArrayTex : register(t67);
SamplerComparisonState shadowSampler : register(s1);

cbuffer Taps : register(b0)
{
    float2 Origin;     // texels, at pixel (0, 0)
    float2 Step;       // texels per pixel
    float2 InvSize;
    float Reference;
    uint LightSlice;   // 0xFFFFFFFF: no light samples the array
};

float4 main(float4 position : SV_Position) : SV_Target0
{
    const float2 uv = (Origin + floor(position.xy) * Step) * InvSize;
    const float sun = texShadow.SampleCmpLevelZero(shadowSampler, uv, Reference);
    float light = -1.0f;
    [branch] if (LightSlice != 0xFFFFFFFFu)
        light = lightShadowArrayTex.SampleCmpLevelZero(shadowSampler, float3(uv, LightSlice), Reference);
    return float4(sun, light, 0.0f, 1.0f);
}
