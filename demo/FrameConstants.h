// Constant blocks that the application, the sky pass and the scene shaders
// share. Their byte layouts are fixed by the shaders' cbuffers; matrices are
// 16 float32 stored row by row (row-vector convention).
#pragma once

#include <DirectXMath.h>

#include <cstddef>
#include <cstdint>

// b0 of the sky and scene vertex shaders.
struct CameraConstant {
    DirectX::XMFLOAT4X4 modelToProjection;
};

// b1 of the pixel stage: the sun, the ambient light, the shadow-map texel and
// the light-grid tiling. Every member starts a 16-byte register; the shaders
// read x, y, z of the three colours and directions and leave the fourth float
// unread. The block is uploaded whole, 128 bytes, so the 16 bytes past the
// shaders' block are part of the record and stay zero.
struct LightConstant {
    DirectX::XMFLOAT4 SunDirection{};    // w carried along from the sun direction
    DirectX::XMFLOAT4 SunColor{};
    DirectX::XMFLOAT4 AmbientColor{};
    DirectX::XMFLOAT4 ShadowTexelSize{}; // x = 1 / shadow-map width
    DirectX::XMFLOAT4 InvTileDim{};      // x = y = 1 / light-grid tile edge in pixels
    DirectX::XMUINT4 TileCount{};        // tiles per row, tile rows
    DirectX::XMUINT4 FirstLightIndex{};  // first cone light, first shadowed cone light
    uint32_t Padding[4] = {};
};

// b2, visible to every stage; built once per frame from the scene camera.
struct WorldConstant {
    DirectX::XMFLOAT4X4 g_projection_to_camera;
    DirectX::XMFLOAT4X4 g_camera_to_world;
    DirectX::XMFLOAT4X4 g_projection_to_world;
    DirectX::XMFLOAT4X4 g_model_to_shadow;
    DirectX::XMFLOAT4 g_inv_viewport;
    DirectX::XMFLOAT3 g_viewer_pos;
    float g_scene_lengh; // length of the scene bounds' diagonal
};

static_assert(sizeof(CameraConstant) == 64);
static_assert(offsetof(CameraConstant, modelToProjection) == 0);

static_assert(sizeof(LightConstant) == 128);
static_assert(offsetof(LightConstant, SunDirection) == 0);
static_assert(offsetof(LightConstant, SunColor) == 16);
static_assert(offsetof(LightConstant, AmbientColor) == 32);
static_assert(offsetof(LightConstant, ShadowTexelSize) == 48);
static_assert(offsetof(LightConstant, InvTileDim) == 64);
static_assert(offsetof(LightConstant, TileCount) == 80);
static_assert(offsetof(LightConstant, FirstLightIndex) == 96);
static_assert(offsetof(LightConstant, Padding) == 112);

static_assert(sizeof(WorldConstant) == 288);
static_assert(offsetof(WorldConstant, g_projection_to_camera) == 0);
static_assert(offsetof(WorldConstant, g_camera_to_world) == 64);
static_assert(offsetof(WorldConstant, g_projection_to_world) == 128);
static_assert(offsetof(WorldConstant, g_model_to_shadow) == 192);
static_assert(offsetof(WorldConstant, g_inv_viewport) == 256);
static_assert(offsetof(WorldConstant, g_viewer_pos) == 272);
static_assert(offsetof(WorldConstant, g_scene_lengh) == 284);
