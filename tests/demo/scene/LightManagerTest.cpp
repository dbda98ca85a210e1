// The eight lights from the fixed seed, predicted with an independent copy of
// the Windows generator and the placement formulas in float32; their shadow
// cameras checked by where points of the cone land in the shadow map; the GPU
// resources on the recording device.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "UploadRecordingDevice.h"
#include "WindowsRand.h"
#include "demo/LightManager.h"
#include "engine/framework/EngineTuning.h"
#include "engine/resources/Camera.h"

namespace {

using namespace DirectX;

// π as a float, so the angle draws below are computed in float32 like the rest of the prediction.
constexpr float kPi = 3.14159265358979f;

// The independent model of the draws.
class LightModel {
public:
    // Each prediction builds a new model, so the draw sequence restarts from this seed every time
    // PredictLights runs.
    LightModel() : m_Rand(12645) {}

    // Scales a draw by 1/32767, so draws 0 and 32767 give 0.0 and 1.0.
    float Unit() { return static_cast<float>(m_Rand.Next()) * (1.0f / 32767.0f); }

    // Marsaglia's polar method: each accepted pair of draws yields two normal samples, returned
    // now and on the next call.
    float Gaussian()
    {
        // A cached second sample is returned without consuming any draws, so odd and even calls
        // use the generator differently.
        if (m_HasCached) {
            m_HasCached = false;
            return m_Cached;
        }
        // Maps a draw into [-1, 1]: draw 0 gives -1.0 and draw 32767 gives 1.0.
        const float k = 2.0f / 32767.0f;
        float u, v, s;
        do {
            u = static_cast<float>(m_Rand.Next()) * k - 1.0f;
            v = static_cast<float>(m_Rand.Next()) * k - 1.0f;
            // Squared distance of (u, v) from the origin; pairs on or outside the unit circle are
            // rejected and two more draws taken.
            s = u * u + v * v;
        } while (s >= 1.0f);
        // Common factor that turns the accepted point into two independent standard normal
        // samples, f·u and f·v.
        const float f = std::sqrt(-2.0f * std::log(s) / s);
        m_HasCached = true;
        m_Cached = f * v;
        return f * u;
    }

private:
    WindowsRand m_Rand;
    // True while m_Cached holds the unused second sample of the last accepted pair.
    bool m_HasCached = false;
    float m_Cached = 0.0f;
};

// The draws as the formulas give them: the plain radius and both angles in radians, before the
// manager squares the radius or takes cosines.
struct ExpectedLight {
    float pos[3];
    float radius;
    float nearClip;
    float color[3];
    float coneDir[3];
    float inner;
    float outer;
};

// Replays the draws in the manager's order, one shared stream for all eight lights, so any change
// of order or count shifts every later light.
std::vector<ExpectedLight> PredictLights(const float boundsMin[3], const float boundsMax[3])
{
    LightModel model;
    std::vector<ExpectedLight> lights(8);
    // Three Gaussians per light carry the cache from one light into the next: light 0 leaves one
    // sample cached and light 1 uses it first. Over eight lights the 24 calls pair up exactly,
    // leaving the cache empty.
    for (ExpectedLight& light : lights) {
        const float u1 = model.Unit();
        const float u2 = model.Unit();
        const float u3 = model.Unit();
        // The draws go to the axes in reverse: the first draw places z, the third places x.
        const float unit[3] = {u3, u2, u1};
        for (int c = 0; c < 3; ++c)
            light.pos[c] = boundsMin[c] + (boundsMax[c] - boundsMin[c]) * unit[c];
        const float u4 = model.Unit();
        // Radius and near clip come from one draw, so near is always radius / 20: u4 = 0.5 gives
        // 600 and 30, checked below.
        light.radius = 200.0f + 800.0f * u4;
        light.nearClip = 10.0f + 40.0f * u4;
        const float u5 = model.Unit();
        const float u6 = model.Unit();
        const float u7 = model.Unit();
        // A brightness scale in [0.3, 0.6]; the colour channels also take their draws in reverse,
        // the seventh draw giving red.
        const float k = 0.3f + 0.3f * model.Unit();
        light.color[0] = u7 * k;
        light.color[1] = u6 * k;
        light.color[2] = u5 * k;
        const float g1 = model.Gaussian();
        const float g2 = model.Gaussian();
        const float g3 = model.Gaussian();
        // Normalising three independent normal samples gives a direction spread evenly over the
        // sphere; the components again go in reverse.
        const float length = std::sqrt(g1 * g1 + g2 * g2 + g3 * g3);
        light.coneDir[0] = g3 / length;
        light.coneDir[1] = g2 / length;
        light.coneDir[2] = g1 / length;
        // Inner angle in [π/40, 9π/40]; the outer one adds up to π/10 more.
        light.inner = kPi / 40.0f + (kPi / 5.0f) * model.Unit();
        light.outer = light.inner + (kPi / 10.0f) * model.Unit();
    }
    return lights;
}

// (x, y, z) / w of a point through a matrix, row-vector convention.
XMFLOAT3 Project(const XMFLOAT4X4& m, const XMFLOAT3& p)
{
    // Treats p as (x, y, z, 1) multiplied on the left of m, so column c of the result sums down
    // column c of the matrix.
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// With a unit dir, distance is the world-space length moved from the start point.
XMFLOAT3 Along(const XMFLOAT3& from, const float dir[3], float distance)
{
    return {from.x + dir[0] * distance, from.y + dir[1] * distance, from.z + dir[2] * distance};
}

// Each test starts its own recording device, so uploads from one test never show in another.
class LightManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_Device = restest::StartDevice<restest::UploadRecordingDevice>(); }
    void TearDown() override { restest::StopDevice(); }

    restest::UploadRecordingDevice* m_Device = nullptr;
};

// The bounds the lights are placed in; they are passed both to the manager and to the prediction.
const float kBoundsMin[3] = {-1400.0f, -6.0f, -1400.0f};
const float kBoundsMax[3] = {1400.0f, 524.0f, 1400.0f};

TEST_F(LightManagerTest, FixedSeedGivesThePredictedLightsInTheirDrawOrder)
{
    LightManager manager;
    manager.CreateLights({kBoundsMin[0], kBoundsMin[1], kBoundsMin[2]}, {kBoundsMax[0], kBoundsMax[1], kBoundsMax[2]});
    const std::vector<ExpectedLight> expected = PredictLights(kBoundsMin, kBoundsMax);

    for (uint32_t i = 0; i < LightManager::kMaxLights; ++i) {
        SCOPED_TRACE(testing::Message() << "light " << i);
        const LightData& light = manager.GetLight(i);
        const ExpectedLight& e = expected[i];
        EXPECT_NEAR(light.pos.x, e.pos[0], 1e-3f);
        EXPECT_NEAR(light.pos.y, e.pos[1], 1e-3f);
        EXPECT_NEAR(light.pos.z, e.pos[2], 1e-3f);
        // Relative tolerance on the squared radius: for a radius of 1000 the allowance is 1e-6 ×
        // 10⁶ = 1.
        EXPECT_NEAR(light.radiusSq, e.radius * e.radius, 1e-6f * e.radius * e.radius);
        EXPECT_NEAR(light.color.x, e.color[0], 1e-6f);
        EXPECT_NEAR(light.color.y, e.color[1], 1e-6f);
        EXPECT_NEAR(light.color.z, e.color[2], 1e-6f);
        EXPECT_NEAR(light.coneDir.x, e.coneDir[0], 1e-5f);
        EXPECT_NEAR(light.coneDir.y, e.coneDir[1], 1e-5f);
        EXPECT_NEAR(light.coneDir.z, e.coneDir[2], 1e-5f);
        // coneAngles holds cos(outer) in y and 1/(cos inner − cos outer) in x. A narrow gap makes
        // x large, hence the scaled tolerance: inner 0.1 and outer 0.2 give cosines 0.9950 and
        // 0.9801, so x ≈ 67.
        const float cosInner = std::cos(e.inner);
        const float cosOuter = std::cos(e.outer);
        EXPECT_NEAR(light.coneAngles.y, cosOuter, 1e-6f);
        EXPECT_NEAR(light.coneAngles.x, 1.0f / (cosInner - cosOuter), 1e-4f / (cosInner - cosOuter));
        EXPECT_EQ(light.type, 0u);

        // Inside the light bounds.
        for (int c = 0; c < 3; ++c) {
            const float p = c == 0 ? light.pos.x : c == 1 ? light.pos.y : light.pos.z;
            EXPECT_GE(p, kBoundsMin[c]);
            EXPECT_LE(p, kBoundsMax[c]);
        }
        // These check the predicted values themselves, so an error in the model cannot pass by
        // matching a matching error in the manager.
        EXPECT_GE(e.radius, 200.0f);
        EXPECT_LE(e.radius, 1000.0f);
        EXPECT_NEAR(e.nearClip, e.radius / 20.0f, 1e-4f);
        EXPECT_GE(e.inner, kPi / 40.0f);
        EXPECT_LE(e.inner, 9.0f * kPi / 40.0f);
        EXPECT_GE(e.outer, e.inner);
        // The 1e-6 allows for float rounding of inner + π/10 when the last draw is 1.0.
        EXPECT_LE(e.outer, e.inner + kPi / 10.0f + 1e-6f);

        // The shadow camera sits at the light and looks down the cone: the
        // axis lands on the map's centre, the near plane at depth 1 and the
        // radius at 0 (reversed), and the cone's outer edge on the map's
        // edge (field of view twice the outer angle, aspect 1).
        XMFLOAT4X4 shadow;
        XMStoreFloat4x4(&shadow, manager.GetShadowMatrix(i));
        // Points on the axis at the near clip and at the radius, pushed through the shadow matrix.
        const XMFLOAT3 nearPoint = Project(shadow, Along(light.pos, e.coneDir, e.nearClip));
        const XMFLOAT3 farPoint = Project(shadow, Along(light.pos, e.coneDir, e.radius));
        EXPECT_NEAR(nearPoint.x, 0.0f, 1e-4f);
        EXPECT_NEAR(nearPoint.y, 0.0f, 1e-4f);
        // Reversed depth: the near plane maps to 1, and the radius, the far end, maps to 0.
        EXPECT_NEAR(nearPoint.z, 1.0f, 1e-4f);
        EXPECT_NEAR(farPoint.z, 0.0f, 1e-4f);

        // The texture matrix maps into shadow-map texture space, where the axis lands at (0.5,
        // 0.5) at any distance.
        const XMFLOAT3 texture = Project(light.shadowTextureMatrix, Along(light.pos, e.coneDir, 0.5f * e.radius));
        EXPECT_NEAR(texture.x, 0.5f, 1e-4f);
        EXPECT_NEAR(texture.y, 0.5f, 1e-4f);

        // A point off the axis by the outer angle towards the camera's up,
        // up = normalise(dir x Y) x dir for a cone off the vertical.
        const XMVECTOR dir = XMVectorSet(e.coneDir[0], e.coneDir[1], e.coneDir[2], 0.0f);
        // dir × Y has zero length when the cone points straight up or down, which is why the
        // vertical case gets its own test further on.
        const XMVECTOR right = XMVector3Normalize(XMVector3Cross(dir, XMVectorSet(0.0f, 1.0f, 0.0f, 0.0f)));
        XMFLOAT3 up;
        XMStoreFloat3(&up, XMVector3Cross(right, dir));
        const float distance = 0.5f * e.radius;
        // A point half a radius out, turned from the axis by the outer angle towards the camera's
        // up.
        const XMFLOAT3 edge = {
            light.pos.x + distance * (std::cos(e.outer) * e.coneDir[0] + std::sin(e.outer) * up.x),
            light.pos.y + distance * (std::cos(e.outer) * e.coneDir[1] + std::sin(e.outer) * up.y),
            light.pos.z + distance * (std::cos(e.outer) * e.coneDir[2] + std::sin(e.outer) * up.z)};
        const XMFLOAT3 edgeTexture = Project(light.shadowTextureMatrix, edge);
        EXPECT_NEAR(edgeTexture.x, 0.5f, 1e-3f);
        // Tilting towards up reaches texture y 0, so texture y runs against the camera's up; 1e-3
        // absorbs the cos and sin rounding.
        EXPECT_NEAR(edgeTexture.y, 0.0f, 1e-3f) << "the top edge of the map";
    }
    EXPECT_EQ(manager.GetFirstConeLight(), 0u);
    EXPECT_EQ(manager.GetFirstShadowedLight(), 0u);

    // The same lights on every run: the Gaussian cache ends each set empty.
    LightManager again;
    again.CreateLights({kBoundsMin[0], kBoundsMin[1], kBoundsMin[2]}, {kBoundsMax[0], kBoundsMax[1], kBoundsMax[2]});
    for (uint32_t i = 0; i < LightManager::kMaxLights; ++i)
        EXPECT_EQ(std::memcmp(&again.GetLight(i), &manager.GetLight(i), sizeof(LightData)), 0) << "light " << i;
}

TEST_F(LightManagerTest, ResourcesHaveTheirSizesAndTheLightBufferHoldsTheLights)
{
    LightManager manager;
    // Small bounds are enough here: only sizes and uploads are checked, not placement.
    manager.CreateLights({-10.0f, 0.0f, -10.0f}, {10.0f, 5.0f, 10.0f});

    StructuredBuffer& lights = manager.GetLightBuffer();
    ASSERT_NE(lights.GetResource(), nullptr);
    EXPECT_EQ(lights.GetElementCount(), 8u);
    EXPECT_EQ(lights.GetElementSize(), 116u);
    // The uploaded bytes must be the eight LightData records in order, read as one block starting
    // at GetLight(0).
    std::vector<uint8_t> bytes(8 * sizeof(LightData));
    std::memcpy(bytes.data(), &manager.GetLight(0), bytes.size());
    EXPECT_EQ(m_Device->Uploaded(lights.GetResource()), bytes);
    EXPECT_NE(lights.GetCounterBuffer().GetResource(), nullptr);

    EXPECT_EQ(manager.GetLightGrid().GetBufferSize(), 623700u);
    EXPECT_EQ(manager.GetLightGridBitMask().GetBufferSize(), 277200u);
    // Nothing fills the grid: it starts zeroed, every tile empty.
    EXPECT_EQ(m_Device->Uploaded(manager.GetLightGrid().GetResource()), std::vector<uint8_t>(623700, 0));
    EXPECT_EQ(m_Device->Uploaded(manager.GetLightGridBitMask().GetResource()), std::vector<uint8_t>(277200, 0));
    ColorBuffer& shadows = manager.GetLightShadowArray();
    EXPECT_EQ(shadows.GetWidth(), 512u);
    EXPECT_EQ(shadows.GetHeight(), 512u);
    EXPECT_EQ(shadows.GetArraySize(), 8u);
    EXPECT_EQ(shadows.GetFormat(), DXGI_FORMAT_R16_UNORM);
    ASSERT_NE(shadows.GetResource(), nullptr);
    // The recorded resource description shows one texture array of eight slices, not eight
    // separate textures.
    EXPECT_EQ(restest::Fake(shadows.GetResource())->m_Desc.DepthOrArraySize, 8);
    EXPECT_EQ(manager.GetLightShadowTempBuffer().GetWidth(), 512u);
    EXPECT_EQ(manager.GetLightShadowTempBuffer().GetHeight(), 512u);
    EXPECT_NE(manager.GetLightShadowTempBuffer().GetResource(), nullptr);

    // After Shutdown every resource reads null, while the buffer and texture objects reached
    // through the getters above are still there to query.
    manager.Shutdown();
    EXPECT_EQ(lights.GetResource(), nullptr);
    EXPECT_EQ(lights.GetCounterBuffer().GetResource(), nullptr);
    EXPECT_EQ(manager.GetLightGrid().GetResource(), nullptr);
    EXPECT_EQ(manager.GetLightGridBitMask().GetResource(), nullptr);
    EXPECT_EQ(shadows.GetResource(), nullptr);
    EXPECT_EQ(manager.GetLightShadowTempBuffer().GetResource(), nullptr);
}

// For a vertical cone the usual right vector, cone × Y, is zero; the camera must still end up with
// unit, mutually perpendicular axes, both pointing up and pointing down.
TEST(LightShadowCamera, ConeAlongTheVerticalStillGetsAnOrthonormalCamera)
{
    const XMFLOAT3 position = {100.0f, 200.0f, -300.0f};
    for (float y : {1.0f, -1.0f}) {
        SCOPED_TRACE(testing::Message() << "cone along y = " << y);
        PerspectiveCamera camera;
        LightManager::SetupShadowCamera(camera, XMLoadFloat3(&position), XMVectorSet(0.0f, y, 0.0f, 0.0f), 0.4f,
                                        20.0f, 400.0f);
        const XMVECTOR axes[3] = {camera.GetRightVec(), camera.GetUpVec(), camera.GetBackwardVec()};
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(XMVectorGetX(XMVector3Length(axes[a])), 1.0f, 1e-5f) << "axis " << a;
            for (int b = a + 1; b < 3; ++b)
                EXPECT_NEAR(XMVectorGetX(XMVector3Dot(axes[a], axes[b])), 0.0f, 1e-5f) << "axes " << a << ", " << b;
        }
        EXPECT_NEAR(XMVectorGetY(camera.GetForwardVec()), y, 1e-6f);

        XMFLOAT4X4 viewProj;
        XMStoreFloat4x4(&viewProj, camera.GetViewProjMatrix());
        // A NaN from normalising a zero vector would spread into the matrix, so every entry must
        // be finite.
        for (const auto& row : viewProj.m)
            for (float value : row)
                EXPECT_TRUE(std::isfinite(value));
        const float down[3] = {0.0f, y, 0.0f};
        // A point 100 along the axis must land on the centre with a depth strictly between the
        // planes.
        const XMFLOAT3 centre = Project(viewProj, Along(position, down, 100.0f));
        EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
        EXPECT_GT(centre.z, 0.0f);
        EXPECT_LT(centre.z, 1.0f);
    }
}

TEST(LightGridSetting, RegistersUnderWorldWithItsBounds)
{
    EngineTuning::Initialize();
    // The setting registers itself under the "World" group once the tuning system initialises.
    auto* world = dynamic_cast<VariableGroup*>(EngineTuning::RootGroup.FindChild("World"));
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->FindChild("Light Grid Dim"), &LightManager::LightGridDim);
    EXPECT_EQ(static_cast<int32_t>(LightManager::LightGridDim), 16);
    // Steps of 8 within 11 to 32.
    LightManager::LightGridDim.Increase();
    EXPECT_EQ(static_cast<int32_t>(LightManager::LightGridDim), 24);
    LightManager::LightGridDim.Increase();
    LightManager::LightGridDim.Increase();
    EXPECT_EQ(static_cast<int32_t>(LightManager::LightGridDim), 32);
    for (int i = 0; i < 4; ++i)
        LightManager::LightGridDim.Decrease();
    EXPECT_EQ(static_cast<int32_t>(LightManager::LightGridDim), 11);

    // Back to the default for whatever runs next: 19, 27, 32, then 24, 16.
    for (int i = 0; i < 3; ++i)
        LightManager::LightGridDim.Increase();
    LightManager::LightGridDim.Decrease();
    LightManager::LightGridDim.Decrease();
    EXPECT_EQ(static_cast<int32_t>(LightManager::LightGridDim), 16);
}

} // namespace
