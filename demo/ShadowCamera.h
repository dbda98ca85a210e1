// The camera the sun's shadow map is rendered from: an orthographic view of a
// box whose centre snaps to the map's texel grid, so that the shadows do not
// shimmer as the box moves.
#pragma once

#include <DirectXMath.h>

#include <cstdint>

#include "engine/resources/Camera.h"

class ShadowViewCamera : public ViewCamera {
public:
    ShadowViewCamera() = default;

    // lightDirection: the direction the light travels. extents: the box's
    // width, height and depth in world units. precisionBits: of the stored depth.
    void Update(DirectX::FXMVECTOR lightDirection, DirectX::FXMVECTOR centre, DirectX::FXMVECTOR extents,
                uint32_t bufferWidth, uint32_t bufferHeight, uint32_t precisionBits);

    // World position to shadow-map texture coordinates (y down) and depth.
    DirectX::XMMATRIX GetShadowMatrix() const { return DirectX::XMLoadFloat4x4(&m_ShadowMatrix); }

private:
    DirectX::XMFLOAT4X4 m_ShadowMatrix = {};
};
