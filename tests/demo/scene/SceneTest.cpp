// The scene build on the recording device: the thirteen lists with their copy
// counts for the population this suite is built with, the files each copy
// came from, the bounds of the pyramids alone, the lights, the camera and the
// sky texture; and the bounds when the pyramids are missing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "ResourceTestDevice.h"
#include "demo/BuildConfig.h"
#include "demo/DemoTimeline.h"
#include "demo/LightManager.h"
#include "demo/Scene.h"
#include "engine/resources/TextureManager.h"

namespace {

using namespace DirectX;

#ifdef CORVADEL_TEST_POPULATION_LITE
// kLoads is the sum of the thirteen sizes: 1 + 30 + 419 + 420 + 2 + 1 + 1 + 1 = 875.
constexpr std::array<size_t, 13> kListSizes = {1, 0, 30, 0, 419, 0, 0, 420, 2, 0, 1, 1, 1};
constexpr size_t kLoads = 875;
#else
// 1 + 250 + 819 + 820 + 2 + 1 + 1 + 1 = 1895, the total number of copies loaded.
constexpr std::array<size_t, 13> kListSizes = {1, 0, 250, 0, 819, 0, 0, 820, 2, 0, 1, 1, 1};
constexpr size_t kLoads = 1895;
#endif

// The file of every copy in a list (list 8 holds two files, in order).
const char* ListFile(int list, size_t copy)
{
    switch (list) {
    case 0: return "Models/2026/piramids2-4.obj";
    case 2: return "Models/2026/torus4-4-mp.obj";
    case 4: return "Models/2026/minion1.obj";
    case 7: return "Models/2026/monitor6.obj";
    // Copy 0 of list 8 is one file and any later copy the other.
    case 8: return copy == 0 ? "Models/2026/torus1-1.obj" : "Models/2026/torus2-1.obj";
    case 10: return "Models/2026/scene3-6.obj";
    case 11: return "Models/2026/scene1-37.obj";
    case 12: return "Models/2026/cubofin2.obj";
    default: return "";
    }
}

// A model whose bounds and meshes the bounds tests set.
class BoundsModel : public AssimpModel {
public:
    BoundsModel(XMFLOAT3 low, XMFLOAT3 high, bool hasMeshes)
    {
        m_Header.boundsMin = {low.x, low.y, low.z, 0.0f};
        m_Header.boundsMax = {high.x, high.y, high.z, 0.0f};
        if (hasMeshes)
            m_Meshes.resize(1);
    }
};

constexpr float kInf = std::numeric_limits<float>::infinity();

// Moves the test model into a plain AssimpModel so it fits in the scene's list vectors.
AssimpModel Box(XMFLOAT3 low, XMFLOAT3 high, bool hasMeshes = true)
{
    BoundsModel model(low, high, hasMeshes);
    return AssimpModel(std::move(model));
}
// An inverted infinite box with no meshes, the form the bounds tests use for a model whose load
// failed.
AssimpModel Unloaded() { return Box({kInf, kInf, kInf}, {-kInf, -kInf, -kInf}, false); }

// Exact equality, since bounds are taken as per-axis minima and maxima of the inputs, with no
// arithmetic. The w components are not compared.
void ExpectBox(const XMFLOAT4& low, const XMFLOAT4& high, XMFLOAT3 wantLow, XMFLOAT3 wantHigh)
{
    EXPECT_EQ(low.x, wantLow.x);
    EXPECT_EQ(low.y, wantLow.y);
    EXPECT_EQ(low.z, wantLow.z);
    EXPECT_EQ(high.x, wantHigh.x);
    EXPECT_EQ(high.y, wantHigh.y);
    EXPECT_EQ(high.z, wantHigh.z);
}

// Union of the two list-0 boxes only: x from min(−5, −1) = −5 to max(1, 4) = 4, y from −1 to 3, z
// from −2 to 2. The huge list-11 box is ignored.
TEST(SceneBounds, ComeFromListZeroAloneWhenItLoaded)
{
    std::vector<AssimpModel> lists[Scene::kListCount];
    lists[0].push_back(Box({-5.0f, 0.0f, -2.0f}, {1.0f, 3.0f, 2.0f}));
    lists[0].push_back(Box({-1.0f, -1.0f, -1.0f}, {4.0f, 1.0f, 1.0f}));
    lists[11].push_back(Box({-900.0f, -900.0f, -900.0f}, {900.0f, 900.0f, 900.0f}));
    XMFLOAT4 low, high;
    Scene::ComputeBounds(lists, low, high);
    ExpectBox(low, high, {-5.0f, -1.0f, -2.0f}, {4.0f, 3.0f, 2.0f});
}

// Without a loaded list-0 model, the union of the other models that have meshes is used instead.
TEST(SceneBounds, WithoutListZeroTheOtherLoadedModelsStandIn)
{
    struct Case {
        const char* name;
        bool listZeroModel;          // an unloaded model in list 0, else none
        bool listZeroEmptyModel;     // a model with no meshes: a box at the origin
    };
    // Three ways list 0 can lack a loaded model; all three must give the same box.
    for (const Case& c : {Case{"unloaded", true, false}, Case{"missing", false, false}, Case{"empty", false, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<AssimpModel> lists[Scene::kListCount];
        if (c.listZeroModel)
            lists[0].push_back(Unloaded());
        if (c.listZeroEmptyModel)
            lists[0].push_back(Box({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false));
        lists[11].push_back(Box({-750.0f, 0.0f, -1250.0f}, {750.0f, 600.0f, 250.0f}));
        lists[7].push_back(Box({98.0f, 0.0f, 0.0f}, {800.0f, 3.0f, 1.0f}));
        // Neither a failed load nor a model without meshes adds the origin or infinity.
        lists[7].push_back(Unloaded());
        // A model without meshes is left out even when its box lies far outside the rest.
        lists[12].push_back(Box({2000.0f, 2000.0f, 2000.0f}, {2000.0f, 2000.0f, 2000.0f}, false));
        XMFLOAT4 low, high;
        Scene::ComputeBounds(lists, low, high);
        // Only the list-11 box and the first list-7 box count: x from min(−750, 98) to max(750,
        // 800), y 0 to 600, z −1250 to 250.
        ExpectBox(low, high, {-750.0f, 0.0f, -1250.0f}, {800.0f, 600.0f, 250.0f});
    }
}

// When no model anywhere has meshes, the scene falls back to its constant box, which must have
// positive extent on every axis.
TEST(SceneBounds, NothingLoadedGivesTheFixedBox)
{
    std::vector<AssimpModel> lists[Scene::kListCount];
    lists[0].push_back(Unloaded());
    lists[4].push_back(Unloaded());
    lists[8].push_back(Box({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false));
    XMFLOAT4 low, high;
    Scene::ComputeBounds(lists, low, high);
    const XMFLOAT4 fixedLow = Scene::kFallbackBoundsMin;
    const XMFLOAT4 fixedHigh = Scene::kFallbackBoundsMax;
    ExpectBox(low, high, {fixedLow.x, fixedLow.y, fixedLow.z}, {fixedHigh.x, fixedHigh.y, fixedHigh.z});
    EXPECT_GT(fixedHigh.x - fixedLow.x, 0.0f);
    EXPECT_GT(fixedHigh.y - fixedLow.y, 0.0f);
    EXPECT_GT(fixedHigh.z - fixedLow.z, 0.0f);
}

// The recording device, able to view the 4-byte texel formats its copy
// footprints lay out (the sky's among them); other DDS textures fall back.
class SceneDevice : public restest::ViewDevice {
public:
    // Only format-support queries with the matching struct size are answered; any other feature
    // gets E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) override
    {
        if (feature != D3D12_FEATURE_FORMAT_SUPPORT || size != sizeof(D3D12_FEATURE_DATA_FORMAT_SUPPORT))
            return E_INVALIDARG;
        auto* support = static_cast<D3D12_FEATURE_DATA_FORMAT_SUPPORT*>(data);
        switch (support->Format) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            // Enough for the texture loader to make a 2D or cube texture it can sample; no other
            // capability is reported.
            support->Support1 = D3D12_FORMAT_SUPPORT1(D3D12_FORMAT_SUPPORT1_TEXTURE2D | D3D12_FORMAT_SUPPORT1_TEXTURECUBE |
                                                      D3D12_FORMAT_SUPPORT1_SHADER_LOAD);
            support->Support2 = D3D12_FORMAT_SUPPORT2_NONE;
            return S_OK;
        default:
            return E_FAIL;
        }
    }
};

class SceneBuildTest : public ::testing::Test {
protected:
    // Installs the device as the global one and builds its queues before any scene exists, and
    // records the working directory for TearDown.
    void SetUp() override
    {
        m_Device = new SceneDevice();
        Graphics::Device = m_Device;
        Graphics::QueueManager.Create(m_Device);
        char cwd[4096];
        // getcwd returns null if the path does not fit the 4096-byte buffer, which stops the test
        // here.
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_PreviousDir = cwd;
    }
    void TearDown() override
    {
        // Restores the directory even after a failure, so later tests resolve their relative paths
        // from the usual place.
        restest::StopDevice();
        EXPECT_EQ(chdir(m_PreviousDir.c_str()), 0);
    }

    // The program reads its inputs relative to the working directory.
    void EnterDirectory(const std::string& dir)
    {
        ASSERT_EQ(chdir(dir.c_str()), 0) << dir;
        // The texture root is relative, so the manager is set up again after each change of
        // directory.
        TextureManager::Initialize(L"Textures/");
    }

    // The start pose is at (0, 0.5, 1.3) looking at (0, 0.4, 0). The direction (0, −0.1, −1.3) has
    // length √1.7 ≈ 1.3038, giving forward ≈ (0, −0.0767, −0.9971).
    void ExpectStartCamera(const Scene& scene)
    {
        const PerspectiveCamera& camera = scene.GetCamera();
        XMFLOAT3 position, forward;
        XMStoreFloat3(&position, camera.GetPosition());
        XMStoreFloat3(&forward, camera.GetForwardVec());
        EXPECT_FLOAT_EQ(position.x, 0.0f);
        EXPECT_FLOAT_EQ(position.y, 0.5f);
        EXPECT_FLOAT_EQ(position.z, 1.3f);
        const float length = std::sqrt(0.1f * 0.1f + 1.3f * 1.3f);
        EXPECT_NEAR(forward.x, 0.0f, 1e-6f);
        EXPECT_NEAR(forward.y, -0.1f / length, 1e-6f);
        EXPECT_NEAR(forward.z, -1.3f / length, 1e-6f);
        EXPECT_EQ(camera.GetNearClip(), 1.0f);
        EXPECT_EQ(camera.GetFarClip(), 650000.0f);
        // 0.7853982 is π/4 rounded to float.
        EXPECT_FLOAT_EQ(camera.GetFOV(), 0.7853982f);
        EXPECT_FLOAT_EQ(camera.GetAspectRatio(), 0.5625f);
        EXPECT_TRUE(camera.IsReverseZ());

        // It looks at (0, 0.4, 0): that point lands on the screen's centre.
        XMFLOAT4 clip;
        XMStoreFloat4(&clip, XMVector4Transform(XMVectorSet(0.0f, 0.4f, 0.0f, 1.0f), camera.GetViewProjMatrix()));
        EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-5f);
        EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-5f);
        // Under reverse Z, a point in front of the camera and short of the far plane has a depth
        // above 0.
        EXPECT_GT(clip.z / clip.w, 0.0f);
    }

    // Checks that every light lies inside the scene bounds and has a finite shadow matrix, and
    // that the light buffer exists.
    void ExpectLightsInside(Scene& scene)
    {
        XMFLOAT3 low, high;
        XMStoreFloat3(&low, scene.GetBoundsMin());
        XMStoreFloat3(&high, scene.GetBoundsMax());
        LightManager& lights = scene.GetLightManager();
        for (uint32_t i = 0; i < LightManager::kMaxLights; ++i) {
            const LightData& light = lights.GetLight(i);
            EXPECT_TRUE(light.pos.x >= low.x && light.pos.x <= high.x) << "light " << i;
            EXPECT_TRUE(light.pos.y >= low.y && light.pos.y <= high.y) << "light " << i;
            EXPECT_TRUE(light.pos.z >= low.z && light.pos.z <= high.z) << "light " << i;
            XMFLOAT4X4 shadow;
            XMStoreFloat4x4(&shadow, lights.GetShadowMatrix(i));
            for (const auto& row : shadow.m)
                for (float value : row)
                    EXPECT_TRUE(std::isfinite(value)) << "light " << i;
        }
        EXPECT_NE(lights.GetLightBuffer().GetResource(), nullptr);
    }

    restest::ViewDevice* m_Device = nullptr;
    std::string m_PreviousDir;
};

TEST_F(SceneBuildTest, ListsHoldTheirCopiesOfTheirFilesAndTheCameraStartsAtThePlaza)
{
    EnterDirectory(CORVADEL_TEST_ASSET_DIR);
    Scene scene;
    // The constructor, not Build, makes the scene the active one.
    EXPECT_EQ(ActiveScene, &scene);
    scene.Build(0);

    size_t loads = 0;
    std::set<ID3D12Resource*> buffers;
    // One CPU-only reference load per distinct file, reused for every copy of that file.
    std::map<std::string, AssimpModel> ownLoads;
    for (int list = 0; list < Scene::kListCount; ++list) {
        SCOPED_TRACE(testing::Message() << "list " << list);
        const std::vector<AssimpModel>& models = scene.GetList(list);
        ASSERT_EQ(models.size(), kListSizes[list]);
        loads += models.size();
        for (size_t copy = 0; copy < models.size(); ++copy) {
            const AssimpModel& model = models[copy];
            ASSERT_EQ(model.GetFileName(), ListFile(list, copy)) << "copy " << copy;
            ASSERT_FALSE(model.GetMeshes().empty()) << "copy " << copy << " did not load";
            ASSERT_NE(model.GetVertexBuffer().GetResource(), nullptr) << "copy " << copy;
            // Every copy has the tables and buffer sizes of a load of its own.
            auto own = ownLoads.find(model.GetFileName());
            if (own == ownLoads.end()) {
                own = ownLoads.emplace(model.GetFileName(), AssimpModel()).first;
                ASSERT_TRUE(own->second.LoadCpuData(model.GetFileName().c_str()));
            }
            const Model::FileHeader& header = own->second.GetHeader();
            // Byte comparison of the headers, padding included, so every field must match a fresh
            // load.
            ASSERT_EQ(std::memcmp(&model.GetHeader(), &header, sizeof(header)), 0) << "copy " << copy;
            ASSERT_EQ(model.GetMeshes().size(), own->second.GetMeshes().size());
            ASSERT_EQ(std::memcmp(model.GetMeshes().data(), own->second.GetMeshes().data(),
                                  header.meshCount * sizeof(Model::MeshRecord)), 0) << "copy " << copy;
            ASSERT_EQ(model.GetVertexBuffer().GetBufferSize(), header.vertexDataByteSize) << "copy " << copy;
            ASSERT_EQ(model.GetIndexBuffer().GetBufferSize(), header.indexDataByteSize) << "copy " << copy;
            ASSERT_EQ(model.GetVertexBufferDepth().GetBufferSize(), header.vertexDataByteSizeDepth) << "copy " << copy;
            // The depth index buffer is checked against the same indexDataByteSize as the main
            // index buffer.
            ASSERT_EQ(model.GetIndexBufferDepth().GetBufferSize(), header.indexDataByteSize) << "copy " << copy;
            for (const GpuBuffer* buffer : {static_cast<const GpuBuffer*>(&model.GetVertexBuffer()),
                                            static_cast<const GpuBuffer*>(&model.GetIndexBuffer()),
                                            static_cast<const GpuBuffer*>(&model.GetVertexBufferDepth()),
                                            static_cast<const GpuBuffer*>(&model.GetIndexBufferDepth())})
                ASSERT_TRUE(buffers.insert(buffer->GetResource()).second) << "copy " << copy << " shares a buffer";
        }
        // Every copy is a load of its own.
        if (models.size() > 1) {
            EXPECT_NE(models[0].GetVertexBuffer().GetResource(), models[1].GetVertexBuffer().GetResource());
        }
    }
    EXPECT_EQ(loads, kLoads);
    // These two lists' sizes must match the build's global counts, so a change to either count
    // shows up here.
    EXPECT_EQ(kListSizes[7], InstanceCount);
    EXPECT_EQ(kListSizes[2], TorusRowCount);

    // The bounds are the pyramids' alone.
    AssimpModel pyramids;
    ASSERT_TRUE(pyramids.LoadCpuData("Models/2026/piramids2-4.obj"));
    XMFLOAT4 low, high;
    XMStoreFloat4(&low, scene.GetBoundsMin());
    XMStoreFloat4(&high, scene.GetBoundsMax());
    const Model::FileHeader& header = pyramids.GetHeader();
    // The scene bounds must equal the pyramids file's own header bounds, unchanged by every other
    // list.
    ExpectBox(low, high, {header.boundsMin.x, header.boundsMin.y, header.boundsMin.z},
              {header.boundsMax.x, header.boundsMax.y, header.boundsMax.z});
    const float dx = high.x - low.x, dy = high.y - low.y, dz = high.z - low.z;
    // The scene length is the diagonal of the bounds box.
    EXPECT_FLOAT_EQ(scene.GetSceneLength(), std::sqrt(dx * dx + dy * dy + dz * dz));

    // The lights are those of the pyramids' box.
    LightManager reference;
    // Lights built from the same box with the fixed seed must match the scene's lights byte for
    // byte.
    reference.CreateLights({low.x, low.y, low.z}, {high.x, high.y, high.z});
    for (uint32_t i = 0; i < LightManager::kMaxLights; ++i)
        EXPECT_EQ(std::memcmp(&reference.GetLight(i), &scene.GetLightManager().GetLight(i), sizeof(LightData)), 0);
    ExpectLightsInside(scene);

    ExpectStartCamera(scene);

    // The sky: the sRGB cube of "sky/sc11".
    const ManagedTexture* sky = scene.GetCamera().SkyTexture;
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(sky->IsValid());
    EXPECT_EQ(sky->GetKey(), L"sky/sc11.dds");
    ASSERT_NE(sky->GetResource(), nullptr);
    const D3D12_RESOURCE_DESC desc = restest::Fake(sky->GetResource())->m_Desc;
    // Six array slices: a cube map. Either channel order is accepted, as long as it is sRGB.
    EXPECT_EQ(desc.DepthOrArraySize, 6);
    EXPECT_TRUE(desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB)
        << "format " << desc.Format;
}

TEST_F(SceneBuildTest, WithoutAnyFileTheListsHoldEmptyModelsAndEverythingStaysFinite)
{
    // A fresh directory per process id, holding no files, so every load in Build fails.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("corvadel-scene-empty-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    EnterDirectory(empty.string());
    {
        Scene scene;
        scene.Build(0);
        for (int list = 0; list < Scene::kListCount; ++list) {
            // The lists still get their full copy counts; each copy is simply a model without
            // meshes.
            ASSERT_EQ(scene.GetList(list).size(), kListSizes[list]) << "list " << list;
            for (const AssimpModel& model : scene.GetList(list))
                ASSERT_TRUE(model.GetMeshes().empty());
        }
        XMFLOAT4 low, high;
        XMStoreFloat4(&low, scene.GetBoundsMin());
        XMStoreFloat4(&high, scene.GetBoundsMax());
        const XMFLOAT4 fixedLow = Scene::kFallbackBoundsMin;
        const XMFLOAT4 fixedHigh = Scene::kFallbackBoundsMax;
        ExpectBox(low, high, {fixedLow.x, fixedLow.y, fixedLow.z}, {fixedHigh.x, fixedHigh.y, fixedHigh.z});
        EXPECT_TRUE(std::isfinite(scene.GetSceneLength()));
        EXPECT_GT(scene.GetSceneLength(), 0.0f);
        ExpectLightsInside(scene);
        ExpectStartCamera(scene);
        // A sky texture object exists even though its file is missing; it just reports itself
        // invalid.
        ASSERT_NE(scene.GetCamera().SkyTexture, nullptr);
        EXPECT_FALSE(scene.GetCamera().SkyTexture->IsValid());

        // From the first frame on the flight camera sets the pose.
        DemoTimeline::Initialize();
        // One frame at 1/60 s moves the camera off the fixed start pose onto the flight path.
        scene.UpdateCamera(1.0f / 60.0f);
        XMFLOAT3 flown;
        XMStoreFloat3(&flown, scene.GetCamera().GetPosition());
        EXPECT_TRUE(std::isfinite(flown.x) && std::isfinite(flown.y) && std::isfinite(flown.z));
        EXPECT_FALSE(flown.x == 0.0f && flown.y == 0.5f && flown.z == 1.3f);
    }
    // The scene's block has closed by now, so the scene is destroyed before the directory is
    // removed.
    std::filesystem::remove_all(empty);
}

// ActiveScene follows the most recently built scene. Destroying that scene clears the pointer to
// null rather than restoring the older one.
TEST_F(SceneBuildTest, TheLatestSceneIsTheActiveOne)
{
    {
        Scene first;
        EXPECT_EQ(ActiveScene, &first);
        {
            Scene second;
            EXPECT_EQ(ActiveScene, &second);
        }
        EXPECT_EQ(ActiveScene, nullptr);
    }
    EXPECT_EQ(ActiveScene, nullptr);
}

} // namespace
