// The scene's eight local lights: their records on the CPU and in a GPU
// structured buffer, a shadow-map slice and a shadow camera per light, and
// the buffers of the tiled light grid that the lighting table binds. The
// lights are random but the same on every run: their draws start from a
// fixed seed of the C runtime's generator.
//
// Nothing fills the light grid: its buffers exist with their sizes so that
// the lighting shaders can bind them, and the shaders find no light in them.
#pragma once

#include <DirectXMath.h>

#include <cstddef>
#include <cstdint>

#include "engine/framework/EngineTuning.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/ShadowBuffer.h"

class PerspectiveCamera;

// One light as the shaders read it from the structured buffer.
struct LightData {
    enum Type : uint32_t { kPoint = 0, kCone = 1, kShadowedCone = 2 };

    DirectX::XMFLOAT3 pos;
    float radiusSq;
    DirectX::XMFLOAT3 color;
    uint32_t type;
    DirectX::XMFLOAT3 coneDir;
    // x = 1 / (cos inner - cos outer), y = cos outer.
    DirectX::XMFLOAT2 coneAngles;
    // World to shadow-texture space, row by row.
    DirectX::XMFLOAT4X4 shadowTextureMatrix;
};

static_assert(sizeof(LightData) == 116);
static_assert(offsetof(LightData, pos) == 0);
static_assert(offsetof(LightData, radiusSq) == 12);
static_assert(offsetof(LightData, color) == 16);
static_assert(offsetof(LightData, type) == 28);
static_assert(offsetof(LightData, coneDir) == 32);
static_assert(offsetof(LightData, coneAngles) == 44);
static_assert(offsetof(LightData, shadowTextureMatrix) == 52);

// A standard normal value by the polar method over rand. Every second call
// returns the partner cached by the call before; the cache is process-wide.
float GaussianRandom();

class LightManager {
public:
    static constexpr uint32_t kMaxLights = 8;
    static constexpr uint32_t kShadowDim = 512;
    static constexpr uint32_t kLightGridBytes = 623700;
    static constexpr uint32_t kLightGridBitMaskBytes = 277200;
    static constexpr unsigned kLightSeed = 12645;

    // Edge of one light-grid tile in pixels.
    static IntVar LightGridDim;

    LightManager() = default;
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Draws the eight lights inside the box, their shadow matrices and the
    // first-light indices, then creates the GPU resources.
    void CreateLights(const DirectX::XMFLOAT3& boundsMin, const DirectX::XMFLOAT3& boundsMax);
    void Shutdown();

    // A reversed-depth camera at the light looking down its cone: field of
    // view twice the outer angle, aspect 1, from the near plane to the radius.
    static void SetupShadowCamera(PerspectiveCamera& camera, DirectX::FXMVECTOR position,
                                  DirectX::FXMVECTOR coneDir, float outerAngle, float nearClip, float radius);

    const LightData& GetLight(uint32_t index) const { return m_Lights[index]; }
    DirectX::XMMATRIX GetShadowMatrix(uint32_t index) const { return DirectX::XMLoadFloat4x4(&m_ShadowMatrix[index]); }
    uint32_t GetFirstConeLight() const { return m_FirstConeLight; }
    uint32_t GetFirstShadowedLight() const { return m_FirstShadowedLight; }

    StructuredBuffer& GetLightBuffer() { return m_LightBuffer; }
    ByteAddressBuffer& GetLightGrid() { return m_LightGrid; }
    ByteAddressBuffer& GetLightGridBitMask() { return m_LightGridBitMask; }
    ColorBuffer& GetLightShadowArray() { return m_LightShadowArray; }
    ShadowBuffer& GetLightShadowTempBuffer() { return m_LightShadowTempBuffer; }

private:
    LightData m_Lights[kMaxLights] = {};
    StructuredBuffer m_LightBuffer;
    ByteAddressBuffer m_LightGrid;
    ByteAddressBuffer m_LightGridBitMask;
    uint32_t m_FirstConeLight = 0;
    uint32_t m_FirstShadowedLight = 0;
    ColorBuffer m_LightShadowArray;
    ShadowBuffer m_LightShadowTempBuffer;
    DirectX::XMFLOAT4X4 m_ShadowMatrix[kMaxLights] = {};
};
