#include "demo/Scene.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "demo/BuildConfig.h"
#include "demo/FlightCamera.h"
#include "demo/LightManager.h"
#include "demo/ModelCache.h"
#include "engine/resources/TextureManager.h"

using namespace DirectX;

Scene* ActiveScene = nullptr;

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

constexpr float kFieldOfView = 0.7853982f;
constexpr float kAspectRatio = 0.5625f;
constexpr float kNearClip = 1.0f;
constexpr float kInitialFarClip = 1000.0f;
constexpr float kFarClip = 650000.0f;

// The first placement stands off the bounds' centre by these amounts.
constexpr float kStandOffScale = 0.115f;
constexpr float kStandOffHeight = 110.0f;
constexpr float kStandOffDepth = 110.0f;

const XMVECTORF32 kWorldUp = {{{0.0f, 1.0f, 0.0f, 0.0f}}};
const XMVECTORF32 kStartPosition = {{{0.0f, 0.5f, 1.3f, 0.0f}}};
const XMVECTORF32 kStartForward = {{{0.0f, -0.1f, -1.3f, 0.0f}}};

const wchar_t kSkyTexture[] = L"sky/sc11";

const char kScene1File[] = "Models/2026/scene1-37.obj";
const char kPyramidFile[] = "Models/2026/piramids2-4.obj";
const char kScene3File[] = "Models/2026/scene3-6.obj";
const char kMonitorFile[] = "Models/2026/monitor6.obj";
const char kMinionFile[] = "Models/2026/minion1.obj";
const char kTorus1File[] = "Models/2026/torus1-1.obj";
const char kTorus2File[] = "Models/2026/torus2-1.obj";
const char kTorusRowFile[] = "Models/2026/torus4-4-mp.obj";
const char kFinaleFile[] = "Models/2026/cubofin2.obj";

// The placement type of every placed list.
constexpr int kPlacementType = 1;

// A box the lights, the camera and the sky radius can work with: finite,
// and not a single point.
bool IsUsableBox(const XMFLOAT4& boundsMin, const XMFLOAT4& boundsMax)
{
    const float values[6] = {boundsMin.x, boundsMin.y, boundsMin.z, boundsMax.x, boundsMax.y, boundsMax.z};
    for (float value : values) {
        if (!std::isfinite(value))
            return false;
    }
    const XMVECTOR extent = XMVectorSubtract(XMLoadFloat4(&boundsMax), XMLoadFloat4(&boundsMin));
    const float length = XMVectorGetX(XMVector3Length(extent));
    return std::isfinite(length) && length > 0.0f;
}

void Enclose(XMFLOAT4& boundsMin, XMFLOAT4& boundsMax, const Model& model)
{
    XMStoreFloat4(&boundsMin, XMVectorMin(XMLoadFloat4(&boundsMin), XMLoadFloat4(&model.GetHeader().boundsMin)));
    XMStoreFloat4(&boundsMax, XMVectorMax(XMLoadFloat4(&boundsMax), XMLoadFloat4(&model.GetHeader().boundsMax)));
}

} // namespace

// Roughly the pyramid field the demo is made for: 2 km square, 500 m high.
const XMFLOAT4 Scene::kFallbackBoundsMin = {-1000.0f, 0.0f, -1000.0f, 0.0f};
const XMFLOAT4 Scene::kFallbackBoundsMax = {1000.0f, 500.0f, 1000.0f, 0.0f};

Scene::Scene()
    : m_BoundsMin{kInfinity, kInfinity, kInfinity, kInfinity},
      m_BoundsMax{-kInfinity, -kInfinity, -kInfinity, -kInfinity}
{
    m_Camera.SetFOV(kFieldOfView);
    m_Camera.SetAspectRatio(kAspectRatio);
    m_Camera.SetZRange(kNearClip, kInitialFarClip);
    m_Camera.ReverseZ(true);
    m_Camera.UpdateProjection();
    m_Camera.SetPrevViewProjMatrix(m_Camera.GetViewProjMatrix());

    m_LightManager = std::make_unique<LightManager>();
    m_FlightCamera = std::make_unique<FlightCamera>(m_Camera, kWorldUp);
    ActiveScene = this;
}

Scene::~Scene()
{
    if (ActiveScene == this)
        ActiveScene = nullptr;
}

void Scene::LoadInto(int list, const char* fileName, bool placed, ModelCache& cache)
{
    AssimpModel model;
    // A file that does not load leaves an empty model, which draws nothing.
    cache.Load(model, fileName);
    if (placed)
        model.SetupPlacement(kPlacementType);
    m_Lists[list].push_back(std::move(model));
}

void Scene::AppendModel(const char* fileName, int placementType)
{
    AssimpModel model;
    model.Load(fileName);
    // Any type, even one without a placement, runs the set-up.
    model.SetupPlacement(placementType);
    m_Lists[kTorusList].push_back(std::move(model));
}

void Scene::Build(int)
{
    m_Lists[kMonitorList].reserve(InstanceCount);
    m_Lists[kMinionList].reserve(InstanceCount);
    m_Lists[kTorusRowList].reserve(TorusRowCount);

    // The copies of a file share its CPU step; the cache goes with the build.
    {
        ModelCache cache;
        LoadInto(kScene1List, kScene1File, true, cache);
        LoadInto(kPyramidList, kPyramidFile, false, cache);
        LoadInto(kScene3List, kScene3File, true, cache);
        for (uint32_t i = 0; i < InstanceCount; ++i)
            LoadInto(kMonitorList, kMonitorFile, true, cache);
        for (uint32_t i = 0; i + 1 < InstanceCount; ++i)
            LoadInto(kMinionList, kMinionFile, true, cache);
        AppendModel(kTorus1File, kPlacementType);
        LoadInto(kTorusList, kTorus2File, true, cache);
        for (uint32_t i = 0; i < TorusRowCount; ++i)
            LoadInto(kTorusRowList, kTorusRowFile, false, cache);
        LoadInto(kFinaleList, kFinaleFile, true, cache);
    }

    ComputeBounds(m_Lists, m_BoundsMin, m_BoundsMax);

    m_LightManager->CreateLights({m_BoundsMin.x, m_BoundsMin.y, m_BoundsMin.z},
                                 {m_BoundsMax.x, m_BoundsMax.y, m_BoundsMax.z});

    // A first placement off the scene's centre; the pose is replaced below
    // and the clip range stays.
    const XMVECTOR boundsMin = GetBoundsMin();
    const XMVECTOR boundsMax = GetBoundsMax();
    const float length = GetSceneLength();
    const XMVECTOR centre = XMVectorScale(XMVectorAdd(boundsMin, boundsMax), 0.5f);
    const XMVECTOR eye =
        XMVectorAdd(centre, XMVectorSet(length * kStandOffScale * kStandOffScale, kStandOffHeight, kStandOffDepth, 0.0f));
    m_Camera.LookAlong(XMVectorNegate(eye), kWorldUp);
    m_Camera.SetPosition(eye);
    m_Camera.SetZRange(kNearClip, kFarClip);
    m_Camera.UpdateProjection();
    m_Camera.SetPosition(XMVectorZero());

    m_FlightCamera = std::make_unique<FlightCamera>(m_Camera, kWorldUp);

    m_Camera.SkyTexture = TextureManager::LoadTexture(kSkyTexture, true);

    m_Camera.SetPosition(kStartPosition);
    m_Camera.LookAlong(kStartForward, kWorldUp);
    m_Camera.SetPosition(kStartPosition);
    m_Camera.Update();
}

void Scene::UpdateCamera(float deltaT)
{
    m_FlightCamera->Update(deltaT);
}

float Scene::GetSceneLength() const
{
    return XMVectorGetX(XMVector3Length(XMVectorSubtract(GetBoundsMax(), GetBoundsMin())));
}

// The scene's size and the light placement come from list 0 alone. When it
// did not load (its box is still +inf..-inf, or a point), every light, the
// camera stand-off and the sky radius would not be finite or would vanish:
// the box of every other model that has geometry stands in, and when there
// is none, the fixed box above.
void Scene::ComputeBounds(const std::vector<AssimpModel> (&lists)[kListCount], XMFLOAT4& boundsMin,
                          XMFLOAT4& boundsMax)
{
    boundsMin = {kInfinity, kInfinity, kInfinity, kInfinity};
    boundsMax = {-kInfinity, -kInfinity, -kInfinity, -kInfinity};
    for (const AssimpModel& model : lists[kPyramidList])
        Enclose(boundsMin, boundsMax, model);
    if (IsUsableBox(boundsMin, boundsMax))
        return;

    boundsMin = {kInfinity, kInfinity, kInfinity, kInfinity};
    boundsMax = {-kInfinity, -kInfinity, -kInfinity, -kInfinity};
    for (int list = 0; list < kListCount; ++list) {
        if (list == kPyramidList)
            continue;
        for (const AssimpModel& model : lists[list]) {
            if (model.GetMeshes().empty() || !IsUsableBox(model.GetHeader().boundsMin, model.GetHeader().boundsMax))
                continue;
            Enclose(boundsMin, boundsMax, model);
        }
    }
    if (IsUsableBox(boundsMin, boundsMax))
        return;

    boundsMin = kFallbackBoundsMin;
    boundsMax = kFallbackBoundsMax;
}
