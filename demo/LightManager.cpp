/*
 * Draws each light's position, radius, colour, Gaussian cone direction and cone angles from one
 * reseeded rand sequence. It then keeps each light's shadow view-projection twice: raw, and mapped
 * to texture space in the record. Finally it records the first cone and shadowed-cone indices and
 * creates the GPU resources.
 */
#include "demo/LightManager.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/resources/Camera.h"

using namespace DirectX;

namespace {

// U(r) of a rand result, in single precision.
constexpr float kUnitScale = 1.0f / 32767.0f;
// Maps a rand result to [-1, 1]: 0 gives -1 and 32767 gives 1. No integer gives exactly 0, so u
// and v are never both zero.
constexpr float kGaussianScale = 2.0f / 32767.0f;

// Radius runs from 200 to 1000 and the near clip from 10 to 50.
constexpr float kMinRadius = 200.0f;
constexpr float kRadiusRange = 800.0f;
constexpr float kMinNear = 10.0f;
constexpr float kNearRange = 40.0f;
constexpr float kMinColorScale = 0.3f;
constexpr float kColorScaleRange = 0.3f;
constexpr float kMinInnerAngle = XM_PI / 40.0f;
constexpr float kInnerAngleRange = XM_PI / 5.0f;
constexpr float kOuterAngleRange = XM_PI / 10.0f;

float UnitDraw() { return static_cast<float>(rand()) * kUnitScale; }

// Partner value of the last polar draw, shared by every GaussianRandom call and never cleared by
// srand.
bool s_GaussianCached = false;
float s_GaussianValue = 0.0f;

// Clip x and y to texture u = 0.5 x + 0.5, v = 0.5 - 0.5 y; depth unchanged.
const XMMATRIX kClipToTexture(0.5f, 0.0f, 0.0f, 0.0f,
                              0.0f, -0.5f, 0.0f, 0.0f,
                              0.0f, 0.0f, 1.0f, 0.0f,
                              0.5f, 0.5f, 0.0f, 1.0f);

} // namespace

IntVar LightManager::LightGridDim("World/Light Grid Dim", 16, 11, 32, 8);

float GaussianRandom()
{
    if (s_GaussianCached) {
        s_GaussianCached = false;
        return s_GaussianValue;
    }
    s_GaussianCached = true;
    float u = 0.0f;
    float v = 0.0f;
    float s = 0.0f;
    // Rejects pairs outside the unit disk, so s lies in (0, 1) and the log below is finite and
    // negative.
    do {
        u = static_cast<float>(rand()) * kGaussianScale - 1.0f;
        v = static_cast<float>(rand()) * kGaussianScale - 1.0f;
        s = u * u + v * v;
    } while (s >= 1.0f);
    const float f = std::sqrt(-2.0f * std::log(s) / s);
    s_GaussianValue = f * v;
    return f * u;
}

void LightManager::SetupShadowCamera(PerspectiveCamera& camera, FXMVECTOR position, FXMVECTOR coneDir,
                                     float outerAngle, float nearClip, float radius)
{
    const XMVECTOR target = XMVectorAdd(position, coneDir);
    camera.ReverseZ(true);
    camera.LookAlong(XMVectorSubtract(target, position), XMVectorSet(0.0f, 1.0f, 0.0f, 0.0f));
    camera.SetPosition(position);
    camera.SetFOV(2.0f * outerAngle);
    camera.SetAspectRatio(1.0f);
    camera.SetZRange(nearClip, radius);
    camera.UpdateProjection();
    camera.Update();
}

void LightManager::CreateLights(const XMFLOAT3& boundsMin, const XMFLOAT3& boundsMax)
{
    // Reseeding makes every call draw the same sequence; it also restarts rand for any later
    // caller.
    srand(kLightSeed);

    for (uint32_t i = 0; i < kMaxLights; ++i) {
        LightData& light = m_Lights[i];

        // The draws are taken in this order; x comes from the third.
        const float pz = UnitDraw();
        const float py = UnitDraw();
        const float px = UnitDraw();
        light.pos = {boundsMin.x + (boundsMax.x - boundsMin.x) * px, boundsMin.y + (boundsMax.y - boundsMin.y) * py,
                     boundsMin.z + (boundsMax.z - boundsMin.z) * pz};

        // One draw sets both: size 0.5 gives radius 600 and near clip 30.
        const float size = UnitDraw();
        const float radius = kMinRadius + kRadiusRange * size;
        const float nearClip = kMinNear + kNearRange * size;
        light.radiusSq = radius * radius;

        const float blue = UnitDraw();
        const float green = UnitDraw();
        const float red = UnitDraw();
        const float scale = kMinColorScale + kColorScaleRange * UnitDraw();
        light.color = {red * scale, green * scale, blue * scale};

        // Three calls per light use one and a half polar pairs, so each odd-numbered light's first
        // value is the previous light's cached partner.
        const float g1 = GaussianRandom();
        const float g2 = GaussianRandom();
        const float g3 = GaussianRandom();
        // A normalised triple of independent normals points in a uniformly random direction.
        const XMVECTOR coneDir = XMVector3Normalize(XMVectorSet(g3, g2, g1, 0.0f));
        XMStoreFloat3(&light.coneDir, coneDir);

        const float inner = kMinInnerAngle + kInnerAngleRange * UnitDraw();
        const float outer = inner + kOuterAngleRange * UnitDraw();
        const float cosOuter = std::cos(outer);
        // Stores the scale and offset that map a cosine between cos outer and cos inner onto 0 to
        // 1.
        light.coneAngles = {1.0f / (std::cos(inner) - cosOuter), cosOuter};

        light.type = LightData::kPoint;

        PerspectiveCamera shadowCamera;
        SetupShadowCamera(shadowCamera, XMLoadFloat3(&light.pos), coneDir, outer, nearClip, radius);
        const XMMATRIX shadowMatrix = shadowCamera.GetViewProjMatrix();
        XMStoreFloat4x4(&m_ShadowMatrix[i], shadowMatrix);
        // Row vectors multiply left to right: world to clip first, then clip to texture.
        XMStoreFloat4x4(&light.shadowTextureMatrix, XMMatrixMultiply(shadowMatrix, kClipToTexture));
    }

    // If no light has the type, the index keeps its previous value.
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        if (m_Lights[i].type == LightData::kCone) {
            m_FirstConeLight = i;
            break;
        }
    }
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        if (m_Lights[i].type == LightData::kShadowedCone) {
            m_FirstShadowedLight = i;
            break;
        }
    }

    // Uploads the eight 116-byte records as they stand after the draws.
    m_LightBuffer.Create(L"m_LightBuffer", kMaxLights, sizeof(LightData), m_Lights);
    // Nothing fills the grid, yet three shaders read it: every tile starts
    // empty rather than with whatever the memory held.
    const std::vector<uint8_t> zeros(std::max(kLightGridBytes, kLightGridBitMaskBytes), 0);
    m_LightGrid.Create(L"m_LightGrid", kLightGridBytes, 1, zeros.data());
    m_LightGridBitMask.Create(L"m_LightGridBitMask", kLightGridBitMaskBytes, 1, zeros.data());
    m_LightShadowArray.CreateArray(L"m_LightShadowArray", kShadowDim, kShadowDim, kMaxLights, DXGI_FORMAT_R16_UNORM);
    m_LightShadowTempBuffer.Create(L"m_LightShadowTempBuffer", kShadowDim, kShadowDim);
}

// Releases the five resources CreateLights created.
void LightManager::Shutdown()
{
    m_LightBuffer.Destroy();
    m_LightGrid.Destroy();
    m_LightGridBitMask.Destroy();
    m_LightShadowArray.Destroy();
    m_LightShadowTempBuffer.Destroy();
}
