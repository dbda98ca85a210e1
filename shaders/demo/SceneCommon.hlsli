// The constant blocks and the vertex interfaces of the scene shaders. The
// blocks' byte layouts are those of demo/FrameConstants.h (checked there
// against this file's reflection); matrices are stored row by row and used
// with row vectors, mul(float4(p, 1), M).
#ifndef SCENE_COMMON_HLSLI
#define SCENE_COMMON_HLSLI

cbuffer CameraConstant : register(b0)
{
    row_major float4x4 modelToProjection;
};

cbuffer LightConstant : register(b1)
{
    float3 SunDirection;
    float3 SunColor;
    float3 AmbientColor;
    float4 ShadowTexelSize;
    float4 InvTileDim;
    uint4 TileCount;
    uint4 FirstLightIndex;
};

cbuffer WorldConstant : register(b2)
{
    row_major float4x4 g_projection_to_camera;
    row_major float4x4 g_camera_to_world;
    row_major float4x4 g_projection_to_world;
    row_major float4x4 g_model_to_shadow;
    float4 g_inv_viewport;
    float3 g_viewer_pos;
    float g_scene_lengh;
};

// The model vertex: 56 bytes, attributes in this order.
struct SceneVertex
{
    float3 position : POSITION;
    float2 texcoord0 : TEXCOORD;
    float3 normal : NORMAL;
    float3 tangent : TANGENT;
    float3 bitangent : BITANGENT;
};

// The colour passes test depth equal against the depth pre-pass, so the two
// vertex shaders' positions must come out bit for bit alike: `precise` keeps
// the compiler from contracting either transform differently.

// What the depth vertex shader hands the cut-out test.
struct DepthVSOutput
{
    precise float4 position : SV_Position;
    float2 texCoord : TexCoord0;
};

// What the model vertex shader hands the colour pixel shaders.
struct ModelVSOutput
{
    precise float4 position : SV_Position;
    float3 worldPos : WorldPos;
    float2 texCoord : TexCoord0;
    float3 viewDir : TexCoord1;     // from the eye to the vertex, not normalised
    float3 shadowCoord : TexCoord2; // in the sun's shadow map
    float3 normal : Normal;
    float3 tangent : Tangent;
    float3 bitangent : Bitangent;
};

// What the engine's ScreenQuadVS writes.
struct FullScreenVSOutput
{
    float4 position : SV_Position;
    float2 texCoord : TexCoord0;
};

#endif
