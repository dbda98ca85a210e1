// What the scene shaders (shaders/demo: DepthVS, CutoutPS, ModelVS,
// ForwardPlusPS, ForwardPS, GBufferPS, DeferredLightingPS after the engine's
// ScreenQuadVS, TileCountPS) expect of the application root signature, the
// vertex stream and the light grid. SceneShaders.cpp checks the shared records against the
// shaders' reflected layouts.
#pragma once

#include <d3d12.h>

#include <cstdint>

namespace SceneShaders {

// Parameters of the application root signature "Corvadel".
enum RootParameter : UINT {
    kCameraConstants = 0, // CBV b0, vertex: CameraConstant
    kLightConstants = 1,  // CBV b1, pixel: LightConstant
    kMaterialTable = 2,   // SRV t0-t5, pixel: a material's six textures
    kLightingTable = 3,   // SRV t64-t69, pixel: SSAO, sun shadow, lights, light shadows, grid, grid mask
    kMeshConstants = 4,   // 2 constants b1, vertex: base vertex, material index
    kGBufferTable = 5,    // SRV t32-t35, pixel: G-buffer colour, normal, material, scene depth
    kWorldConstants = 6,  // CBV b2, all stages: WorldConstant
    kRootParameterCount
};

constexpr UINT kCameraRegister = 0;
constexpr UINT kLightRegister = 1;
constexpr UINT kMeshConstantsRegister = 1;
constexpr UINT kWorldRegister = 2;
constexpr UINT kMaterialRegister = 0;
constexpr UINT kGBufferRegister = 32;
constexpr UINT kLightingRegister = 64;
constexpr UINT kMaterialTableSize = 6;
constexpr UINT kGBufferTableSize = 4;
constexpr UINT kLightingTableSize = 6;
constexpr UINT kMeshConstantCount = 2;
constexpr UINT kMaterialSampler = 0; // s0, anisotropic wrap
constexpr UINT kShadowSampler = 1;   // s1, the comparison sampler of the shadow maps
constexpr UINT kStaticSamplerCount = 2;

// Slots of the material table that the shaders read (diffuse, specular, normal).
constexpr UINT kDiffuseSlot = 0;
constexpr UINT kSpecularSlot = 1;
constexpr UINT kNormalSlot = 3;

// Slots of the lighting table.
enum LightingSlot : UINT {
    kSsaoSlot = 0,
    kSunShadowSlot = 1,
    kLightBufferSlot = 2,
    kLightShadowArraySlot = 3,
    kLightGridSlot = 4,
    kLightGridBitMaskSlot = 5,
};

// The model vertex: position, texture coordinate, normal, tangent and
// bitangent, 56 bytes, in input slot 0.
constexpr UINT kVertexStride = 56;
constexpr UINT kInputElementCount = 5;
inline constexpr D3D12_INPUT_ELEMENT_DESC kInputLayout[kInputElementCount] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"TANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"BITANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
};

// The full-screen triangle of the deferred lighting pass: no vertex buffer.
constexpr UINT kFullScreenVertexCount = 3;

// One tile of the light grid: a header word with the point, cone and
// shadowed cone light counts in bits 0-7, 8-15 and 16-23, then the light
// indices, point lights first, shadowed cone lights last. The shaders read at
// most the light buffer's element count of each kind.
constexpr uint32_t kLightGridTileBytes = 1028;
constexpr uint32_t kLightGridHeaderBytes = 4;
constexpr uint32_t kMaxLightsPerTile = (kLightGridTileBytes - kLightGridHeaderBytes) / 4;
constexpr uint32_t kPointCountShift = 0;
constexpr uint32_t kConeCountShift = 8;
constexpr uint32_t kShadowedConeCountShift = 16;

constexpr uint32_t LightGridHeader(uint32_t pointCount, uint32_t coneCount, uint32_t shadowedConeCount)
{
    return (pointCount & 0xFFu) << kPointCountShift | (coneCount & 0xFFu) << kConeCountShift |
           (shadowedConeCount & 0xFFu) << kShadowedConeCountShift;
}

} // namespace SceneShaders
