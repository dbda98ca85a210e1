// The light response that the Forward, Forward+ and Deferred models share:
// ambient darkened by ambient occlusion, the sun through its filtered shadow
// map, and the local lights of the light buffer, either every one of them or
// those listed for the pixel's tile of the light grid.
#ifndef SCENE_LIGHTING_HLSLI
#define SCENE_LIGHTING_HLSLI

#include "SceneCommon.hlsli"

// One light as the light manager stores it: 116 bytes without padding.
// glslang lays structured buffers out by std430 rules, which would move the
// float3 and float2 members and the matrix to 16- and 8-byte boundaries
// (128 bytes in all); runs of scalars pack as the C++ record does under
// std430 and Direct3D 12's rules alike.
struct LightData
{
    float pos[3];
    float radiusSq;
    float color[3];
    uint type;
    float coneDir[3];
    float coneAngles[2]; // 1 / (cos inner - cos outer), cos outer
    float shadowTextureMatrix[16]; // row by row
};

static const uint kPointLight = 0;
static const uint kConeLight = 1;
static const uint kShadowedConeLight = 2;

// A tile of the light grid: a header word with the point, cone and shadowed
// cone counts in bits 0-7, 8-15 and 16-23, then up to 256 light indices.
static const uint kTileBytes = 1028;
static const uint kTileHeaderBytes = 4;

Texture2D<float4> texDiffuse : register(t0);
Texture2D<float3> texSpecular : register(t1);
Texture2D<float3> texNormal : register(t3);

Texture2D<float3> ColorTex : register(t32);
Texture2D<float2> NormalTex : register(t33);
Texture2D<float> MaterialTex : register(t34);
Texture2D<float> DepthTex : register(t35);

Texture2D<float> texSSAO : register(t64);
Texture2D<float> texShadow : register(t65);
StructuredBuffer<LightData> lightBuffer : register(t66);
Texture2DArray<float> lightShadowArrayTex : register(t67);
ByteAddressBuffer lightGrid : register(t68);

SamplerState sampler0 : register(s0);
SamplerComparisonState shadowSampler : register(s1);

// What the light response needs of a surface point.
struct Surface
{
    float3 diffuse;
    float specularMask;
    float specularPower;
    float specularScale; // normalisation of the specular lobe
    float3 normal;
    float3 viewDir;      // unit, from the eye towards the point
    float3 position;
};

// A light at the surface point itself has no direction. Keeping the distance
// from reaching zero leaves its direction zero, so it adds nothing, where the
// unclamped inverse would turn the pixel into NaN.
static const float kMinLightDistanceSq = 1.0e-8;

float3 ReadFloat3(float v[3]) { return float3(v[0], v[1], v[2]); }

// Where L and V coincide (the light straight behind the point along the view
// ray) L - V has no direction. Normalising it would give NaN, and saturate's
// clamp of NaN is 0 on some devices only; a zero half vector makes N.H and
// L.H 0 on every device, and N.L is 0 there anyway.
static const float kMinHalfVectorLengthSq = 1.0e-12;

// L towards the light, unit.
float3 ApplyLightCommon(Surface s, float3 lightDir, float3 lightColor)
{
    const float3 toHalf = lightDir - s.viewDir;
    const float halfLengthSq = dot(toHalf, toHalf);
    const float3 halfVec = halfLengthSq > kMinHalfVectorLengthSq ? toHalf * rsqrt(halfLengthSq) : float3(0, 0, 0);
    const float nDotH = saturate(dot(halfVec, s.normal));
    const float nDotL = saturate(dot(s.normal, lightDir));
    const float fresnel = pow(1.0 - saturate(dot(lightDir, halfVec)), 5.0);
    const float3 diffuse = s.diffuse + (1.0 - s.diffuse) * fresnel;
    const float specular = s.specularMask * pow(nDotH, s.specularPower) * s.specularScale * 0.56 * (1.0 - fresnel);
    return nDotL * lightColor * (diffuse + specular);
}

// Nine comparison taps, the centre one counted twice, the mean squared.
float SunShadow(float3 shadowCoord)
{
    const float2 kOffsets[8] = {
        float2(-1.75, 0.25), float2(1.75, -0.25), float2(-0.25, -1.75), float2(-1.25, -0.75),
        float2(0.25, 1.75), float2(1.25, 0.75), float2(-0.75, 1.25), float2(0.75, -1.25),
    };
    float sum = 2.0 * texShadow.SampleCmpLevelZero(shadowSampler, shadowCoord.xy, shadowCoord.z);
    [unroll]
    for (uint i = 0; i < 8; ++i) {
        const float2 at = shadowCoord.xy + kOffsets[i] * ShadowTexelSize.x;
        sum += texShadow.SampleCmpLevelZero(shadowSampler, at, shadowCoord.z);
    }
    const float shadow = sum / 10.0;
    return shadow * shadow;
}

float3 SunLight(Surface s, float3 shadowCoord)
{
    return SunShadow(shadowCoord) * ApplyLightCommon(s, SunDirection, SunColor);
}

// `kind` decides how the light is treated, whatever its own type says;
// `slice` is its shadow map in the light shadow array.
float3 LocalLight(Surface s, LightData light, uint kind, uint slice)
{
    const float3 toLight = ReadFloat3(light.pos) - s.position;
    const float invDist = rsqrt(max(dot(toLight, toLight), kMinLightDistanceSq));
    const float3 lightDir = toLight * invDist;

    // R^2 / d^2 - d / R: 0 at the radius, growing as 1 / d^2 inside it.
    const float ratio = light.radiusSq * invDist * invDist;
    const float attenuation = max(ratio - rsqrt(ratio), 0.0);

    float cone = 1.0;
    if (kind != kPointLight)
        cone = saturate(light.coneAngles[0] * (dot(-lightDir, ReadFloat3(light.coneDir)) - light.coneAngles[1]));

    float shadow = 1.0;
    if (kind == kShadowedConeLight) {
        const float m[16] = light.shadowTextureMatrix;
        const float4x4 toShadow = float4x4(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                                           m[12], m[13], m[14], m[15]);
        const float4 h = mul(float4(s.position, 1.0), toShadow);
        const float3 uvz = h.xyz / h.w;
        const float z = lightShadowArrayTex.SampleCmpLevelZero(shadowSampler, float3(uvz.xy, float(slice)), uvz.z);
        shadow = z * z;
    }

    return attenuation * cone * shadow * ApplyLightCommon(s, lightDir, ReadFloat3(light.color));
}

uint LightBufferCount()
{
    uint count, stride;
    lightBuffer.GetDimensions(count, stride);
    return count;
}

// A light that a tile lists; indices past the light buffer name no light.
float3 ListedLight(Surface s, uint index, uint lightCount, uint kind)
{
    if (index >= lightCount)
        return 0.0;
    return LocalLight(s, lightBuffer[index], kind, index);
}

// The header counts are taken as they stand only up to the buffer's light
// count: each kind can list every light once, and a header of garbage
// (the grid is never filled) must not walk into the next tiles.
float3 TileLights(Surface s, uint2 pixel)
{
    const uint2 tile = uint2(float2(pixel) * InvTileDim.xy);
    const uint tileIndex = tile.y * TileCount.x + tile.x;
    uint at = tileIndex * kTileBytes;
    const uint header = lightGrid.Load(at);
    at += kTileHeaderBytes;

    const uint lightCount = LightBufferCount();
    const uint pointCount = min(header & 0xFF, lightCount);
    const uint coneCount = min((header >> 8) & 0xFF, lightCount);
    const uint shadowedCount = min((header >> 16) & 0xFF, lightCount);

    float3 color = 0.0;
    for (uint p = 0; p < pointCount; ++p, at += 4)
        color += ListedLight(s, lightGrid.Load(at), lightCount, kPointLight);
    for (uint c = 0; c < coneCount; ++c, at += 4)
        color += ListedLight(s, lightGrid.Load(at), lightCount, kConeLight);
    for (uint h = 0; h < shadowedCount; ++h, at += 4)
        color += ListedLight(s, lightGrid.Load(at), lightCount, kShadowedConeLight);
    return color;
}

// The normal-map texel as a unit tangent-space normal, and its length. A
// texel of length zero points nowhere; the mesh normal stands in for it.
float3 TangentSpaceNormal(float3 texel, out float texelLength)
{
    const float3 t = texel * 2.0 - 1.0;
    texelLength = length(t);
    return texelLength > 0.0 ? t / texelLength : float3(0.0, 0.0, 1.0);
}

// The per-pixel normal of the mesh surface from a unit tangent-space normal.
float3 SurfaceNormal(float3 tangentNormal, float3 tangent, float3 bitangent, float3 normal)
{
    const float3 T = normalize(tangent);
    const float3 B = normalize(bitangent);
    const float3 N = normalize(normal);
    return normalize(tangentNormal.x * T + tangentNormal.y * B + tangentNormal.z * N);
}

// The mesh surface of the forward models; its specular power comes from the
// length of the normal-map texel.
Surface ForwardSurface(ModelVSOutput input, out float ao)
{
    const uint2 pixel = uint2(input.position.xy);
    ao = texSSAO.Load(int3(pixel, 0));

    float gloss;
    const float3 tangentNormal = TangentSpaceNormal(texNormal.Sample(sampler0, input.texCoord), gloss);

    Surface s;
    s.diffuse = texDiffuse.Sample(sampler0, input.texCoord).rgb;
    s.specularMask = texSpecular.Sample(sampler0, input.texCoord).g;
    s.specularPower = 127.0 * gloss + 1.0;
    s.specularScale = (s.specularPower + 2.0) / 8.0;
    s.normal = SurfaceNormal(tangentNormal, input.tangent, input.bitangent, input.normal);
    s.viewDir = normalize(input.viewDir);
    s.position = input.worldPos;
    return s;
}

float3 AmbientLight(Surface s, float ao) { return s.diffuse * ao * AmbientColor; }

// The G-buffer's two-channel normal: the direction in the XY plane scaled by
// sqrt((z + 1) / 2). Along +Z or -Z that direction is undefined; any unit
// one decodes back to the axis.
float2 EncodeNormal(float3 n)
{
    const float lengthXY = length(n.xy);
    const float2 dirXY = lengthXY > 0.0 ? n.xy / lengthXY : float2(1.0, 0.0);
    return dirXY * sqrt(saturate(n.z * 0.5 + 0.5));
}

float3 DecodeNormal(float2 e)
{
    const float lengthSq = dot(e, e);
    const float z = 2.0 * lengthSq - 1.0;
    const float2 dirXY = lengthSq > 0.0 ? e * rsqrt(lengthSq) : float2(0.0, 0.0);
    // Quantised channels can put |e| a little past 1.
    return float3(dirXY * sqrt(saturate(1.0 - z * z)), z);
}

#endif
