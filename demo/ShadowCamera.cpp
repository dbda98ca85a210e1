#include "demo/ShadowCamera.h"

using namespace DirectX;

void ShadowViewCamera::Update(FXMVECTOR lightDirection, FXMVECTOR centre, FXMVECTOR extents, uint32_t bufferWidth,
                              uint32_t bufferHeight, uint32_t precisionBits)
{
    LookAlong(lightDirection, XMVectorSet(0.0f, 0.0f, 1.0f, 0.0f));

    // Snapping in light space moves the box by whole texels only.
    const XMVECTOR rotation = GetRotation();
    const float depthSteps = static_cast<float>((uint64_t(1) << precisionBits) - 1);
    const XMVECTOR texelsPerUnit =
        XMVectorDivide(XMVectorSet(static_cast<float>(bufferWidth), static_cast<float>(bufferHeight), depthSteps, 1.0f),
                       XMVectorSetW(extents, 1.0f));
    const XMVECTOR lightSpaceCentre = XMVector3InverseRotate(centre, rotation);
    const XMVECTOR snapped =
        XMVectorDivide(XMVectorFloor(XMVectorMultiply(lightSpaceCentre, texelsPerUnit)), texelsPerUnit);
    SetPosition(XMVector3Rotate(snapped, rotation));

    // Depth is the distance towards the light over the box depth, so nearer
    // the light is greater, as the reversed depth test wants.
    SetProjMatrix(XMMATRIX(XMVectorSet(2.0f / XMVectorGetX(extents), 0.0f, 0.0f, 0.0f),
                           XMVectorSet(0.0f, 2.0f / XMVectorGetY(extents), 0.0f, 0.0f),
                           XMVectorSet(0.0f, 0.0f, 1.0f / XMVectorGetZ(extents), 0.0f), g_XMIdentityR3));

    ViewCamera::Update();

    // Clip space to texture space: x and y from -1..1 to 0..1, y downwards.
    const XMMATRIX toTexture(XMVectorSet(0.5f, 0.0f, 0.0f, 0.0f), XMVectorSet(0.0f, -0.5f, 0.0f, 0.0f),
                             g_XMIdentityR2, XMVectorSet(0.5f, 0.5f, 0.0f, 1.0f));
    XMStoreFloat4x4(&m_ShadowMatrix, XMMatrixMultiply(GetViewProjMatrix(), toTexture));
}
