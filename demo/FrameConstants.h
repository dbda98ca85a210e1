// Constant blocks that the application, the sky pass and the scene shaders
// share. Their byte layouts are fixed by the shaders' cbuffers; matrices are
// 16 float32 stored row by row (row-vector convention).
#pragma once

#include <DirectXMath.h>

#include <cstddef>

// b0 of the sky and model vertex shaders.
struct CameraConstant {
    DirectX::XMFLOAT4X4 modelToProjection;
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

static_assert(sizeof(WorldConstant) == 288);
static_assert(offsetof(WorldConstant, g_projection_to_camera) == 0);
static_assert(offsetof(WorldConstant, g_camera_to_world) == 64);
static_assert(offsetof(WorldConstant, g_projection_to_world) == 128);
static_assert(offsetof(WorldConstant, g_model_to_shadow) == 192);
static_assert(offsetof(WorldConstant, g_inv_viewport) == 256);
static_assert(offsetof(WorldConstant, g_viewer_pos) == 272);
static_assert(offsetof(WorldConstant, g_scene_lengh) == 284);
