// The scene's list, model and instanced draws on the recording device: which
// meshes a pass mask takes, the material each draw binds, the mesh constants
// and offsets, the transform of each instanced or animated model, and how
// many models each instanced list draws against its records.
#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "ApplicationTestSupport.h"
#include "demo/AnimatedInstance.h"
#include "demo/BuildConfig.h"
#include "demo/Corvadel.h"
#include "demo/Scene.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"

namespace {

using namespace DirectX;
using drawtest::Draw;
using drawtest::MeshSpec;
using drawtest::TestModel;

constexpr int kPassList = 3;

class SceneDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Device = &drawtest::StartDevice();
        m_Scene = std::make_unique<Scene>();
        m_App.CreateRootSignature();
        m_Recorder = &GraphicsRecorder::Begin(L"Drawing");
        m_App.BindRootSignature(*m_Recorder);
    }
    void TearDown() override
    {
        if (m_Recorder != nullptr)
            m_Recorder->Finish(true);
        m_Scene.reset();
        drawtest::StopDevice();
    }

    // The draws recorded so far, and what each drew with.
    std::vector<Draw> Draws() const
    {
        return drawtest::DrawsOf(*m_Device, *static_cast<const fake::CommandList*>(m_Recorder->GetCommandList()));
    }

    // The pass matrix the list left in the camera block.
    XMFLOAT4X4 LastCamera() const
    {
        const auto& commands = static_cast<const fake::CommandList*>(m_Recorder->GetCommandList())->m_Commands;
        XMFLOAT4X4 camera = {};
        for (const fake::Command& command : commands)
            if (command.name == "SetGraphicsRootConstantBufferView" &&
                command.args[0] == SceneShaders::kCameraConstants)
                std::memcpy(&camera, m_Device->BytesAt(command.args[1]), sizeof(camera));
        return camera;
    }

    static std::vector<uint32_t> IndexCounts(const std::vector<Draw>& draws)
    {
        std::vector<uint32_t> counts;
        for (const Draw& draw : draws)
            counts.push_back(draw.indexCount);
        return counts;
    }

    drawtest::Device* m_Device = nullptr;
    Corvadel m_App;
    std::unique_ptr<Scene> m_Scene;
    GraphicsRecorder* m_Recorder = nullptr;
};

constexpr SIZE_T kFirstModelViews = 0xA0000000;
constexpr SIZE_T kSecondModelViews = 0xB0000000;

// Meshes of materials 0 (opaque), 1 (cut-out) and 2 (opaque), told apart by
// their index counts.
TestModel MixedModel()
{
    return TestModel({{0, 3}, {1, 6}, {0, 9}, {2, 12}, {1, 15}}, {false, true, false}, kFirstModelViews);
}
const std::map<uint32_t, uint32_t> kMaterialOf = {{3, 0}, {6, 1}, {9, 0}, {12, 2}, {15, 1}};

// Every operation that takes a mask, on the same one-model list.
enum class MaskedDraw { Filtered, Pass, Instanced, Animated };

TEST_F(SceneDrawingTest, AMaskTakesTheMeshesOfItsKindOfMaterialInEveryMaskedDraw)
{
    struct Case {
        uint32_t mask;
        std::vector<uint32_t> indexCounts;
    };
    const Case cases[] = {
        {PassOpaque, {3, 9, 12}},
        {PassCutout, {6, 15}},
        {PassOpaque | PassCutout, {3, 6, 9, 12, 15}},
    };
    std::vector<AssimpModel> list;
    list.push_back(MixedModel());
    m_Scene->GetList(kPassList).push_back(MixedModel());
    m_Scene->GetList(Scene::kMinionList).push_back(MixedModel());
    AnimatedInstance record;
    record.Init(AnimatedInstance::kRising, {0, 0, 0, 0}, 0.1f, 10.0f);
    const std::vector<AnimatedInstance> records(1, record);
    m_App.GetMinionInstances().assign(1, record);

    for (MaskedDraw kind : {MaskedDraw::Filtered, MaskedDraw::Pass, MaskedDraw::Instanced, MaskedDraw::Animated})
        for (const Case& c : cases) {
            const size_t before = Draws().size();
            switch (kind) {
            case MaskedDraw::Filtered:
                m_App.DrawModelListFiltered(*m_Recorder, XMMatrixIdentity(), c.mask, list);
                break;
            case MaskedDraw::Pass:
                m_App.DrawModelListPass(*m_Recorder, XMMatrixIdentity(), c.mask);
                break;
            case MaskedDraw::Instanced:
                m_App.DrawInstancedList(*m_Recorder, XMMatrixIdentity(), c.mask, records, list);
                break;
            case MaskedDraw::Animated:
                m_App.DrawAnimatedList(*m_Recorder, XMMatrixIdentity(), c.mask);
                break;
            }
            const std::vector<Draw> all = Draws();
            const std::vector<Draw> drawn(all.begin() + before, all.end());
            EXPECT_EQ(IndexCounts(drawn), c.indexCounts) << "draw " << int(kind) << ", mask " << c.mask;
            for (const Draw& draw : drawn)
                EXPECT_EQ(draw.material, TestModel::MaterialView(kFirstModelViews, kMaterialOf.at(draw.indexCount)))
                    << "draw " << int(kind) << ", mesh of " << draw.indexCount << " indices";
        }
}

// Two files of list 8 share material index 0, opaque in the first and
// cut-out in the second: each model's meshes are tested and bound with that
// model's own material.
TEST_F(SceneDrawingTest, EachModelBindsItsOwnMaterialsAndPassesItsOwnMaskTest)
{
    std::vector<AssimpModel> list;
    list.push_back(TestModel({{0, 3}}, {false}, kFirstModelViews));
    list.push_back(TestModel({{0, 6}}, {true}, kSecondModelViews));
    list.push_back(TestModel({{0, 9}}, {false}, kFirstModelViews + 0x1000000));

    m_App.DrawModelListFiltered(*m_Recorder, XMMatrixIdentity(), PassOpaque, list);
    std::vector<Draw> draws = Draws();
    ASSERT_EQ(IndexCounts(draws), (std::vector<uint32_t>{3, 9}));
    EXPECT_EQ(draws[0].material, TestModel::MaterialView(kFirstModelViews, 0));
    EXPECT_EQ(draws[1].material, TestModel::MaterialView(kFirstModelViews + 0x1000000, 0));

    m_App.DrawModelListFiltered(*m_Recorder, XMMatrixIdentity(), PassCutout, list);
    draws = Draws();
    ASSERT_EQ(IndexCounts(draws), (std::vector<uint32_t>{3, 9, 6}));
    EXPECT_EQ(draws[2].material, TestModel::MaterialView(kSecondModelViews, 0));
}

// List 0 is drawn whole, cut-out or not, each mesh with its material bound
// and its base vertex and material index in the mesh constants; offsets are
// whole elements of the byte offsets.
TEST_F(SceneDrawingTest, ListZeroDrawsEveryMeshWithItsMeshConstants)
{
    m_Scene->GetList(Scene::kPyramidList)
        .push_back(TestModel({{1, 6, 560, 20}, {0, 3, 0, 0}, {1, 9, 1120, 40}}, {false, true}, kFirstModelViews));
    m_Scene->GetList(Scene::kPyramidList).push_back(TestModel({{0, 12, 56, 2}}, {true}, kSecondModelViews));

    m_App.DrawModelList(*m_Recorder, XMMatrixIdentity());
    const std::vector<Draw> draws = Draws();
    ASSERT_EQ(IndexCounts(draws), (std::vector<uint32_t>{6, 3, 9, 12}));
    const uint32_t baseVertices[] = {10, 0, 20, 1};
    const uint32_t startIndices[] = {10, 0, 20, 1};
    const uint32_t materials[] = {1, 0, 1, 0};
    const SIZE_T views[] = {kFirstModelViews, kFirstModelViews, kFirstModelViews, kSecondModelViews};
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].baseVertex, int32_t(baseVertices[i])) << "draw " << i;
        EXPECT_EQ(draws[i].startIndex, startIndices[i]) << "draw " << i;
        EXPECT_EQ(draws[i].meshConstants, (std::vector<uint32_t>{baseVertices[i], materials[i]})) << "draw " << i;
        EXPECT_EQ(draws[i].material, TestModel::MaterialView(views[i], materials[i])) << "draw " << i;
    }
}

// The transforms of the draws, rebuilt from the rotations as written out:
// about X y' = y c - z s, z' = y s + z c; about Y x' = x c + z s,
// z' = -x s + z c; about Z x' = x c - y s, y' = x s + y c.
XMFLOAT3 RotateX(XMFLOAT3 p, float t)
{
    const float c = std::cos(t), s = std::sin(t);
    return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}
XMFLOAT3 RotateY(XMFLOAT3 p, float t)
{
    const float c = std::cos(t), s = std::sin(t);
    return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
}
XMFLOAT3 RotateZ(XMFLOAT3 p, float t)
{
    const float c = std::cos(t), s = std::sin(t);
    return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}
XMFLOAT3 Translate(XMFLOAT3 p, XMFLOAT4 by) { return {p.x + by.x, p.y + by.y, p.z + by.z}; }

XMFLOAT3 PlaceInstance(const AnimatedInstance& r, XMFLOAT3 q)
{
    switch (r.GetKind()) {
    case AnimatedInstance::kRising:
        return Translate(RotateY(RotateZ(q, r.GetAngle(2)), r.GetAngle(1)), r.GetPosition());
    case AnimatedInstance::kTumbling:
        return Translate(RotateY(RotateX(RotateZ(q, r.GetAngle(2)), r.GetAngle(0)), r.GetAngle(1)), r.GetPosition());
    default:
        return Translate(RotateZ(q, r.GetAngle(2)), r.GetPosition());
    }
}

XMFLOAT3 PlaceMinion(const AnimatedInstance& r, XMFLOAT3 q)
{
    const XMFLOAT3 p = Translate(RotateY(RotateX(RotateZ(q, r.GetAngle(2)), r.GetAngle(1)), r.GetAngle(0)),
                                 r.GetPosition());
    return {12 * p.x, 12 * p.y, 12 * p.z};
}

// A pass matrix that moves and stretches, so that the order of W and P shows.
XMMATRIX PassMatrix() { return XMMatrixScaling(2, 3, 4) * XMMatrixTranslation(5, -6, 7); }

void ExpectMaps(const XMFLOAT4X4& camera, XMFLOAT3 q, XMFLOAT3 world, const char* what)
{
    XMFLOAT3 expected, got;
    XMStoreFloat3(&expected, XMVector3TransformCoord(XMLoadFloat3(&world), PassMatrix()));
    XMStoreFloat3(&got, XMVector3TransformCoord(XMLoadFloat3(&q), XMLoadFloat4x4(&camera)));
    EXPECT_NEAR(got.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, expected.z, 1e-3f) << what;
}

std::vector<AnimatedInstance> TurnedRecords(int kind, int count)
{
    std::vector<AnimatedInstance> records(count);
    for (int i = 0; i < count; ++i) {
        if (kind == AnimatedInstance::kRising)
            records[i].Init(kind, {10.0f * i, 0, 3, 0}, 0.1f, 20.0f);
        else
            records[i].InitRandomSpin(kind, {1, 40, -128.0f * i, 0}, 0.1f, 30.0f, {10, 20, 30, 0}, 1, i);
        // Monitors rise and tumble only after a rest of up to 30000 steps.
        for (int step = 0; step < 50000 && records[i].GetAngle(2) == 0.0f; ++step)
            records[i].Advance();
        for (int step = 0; step < 37 * i; ++step)
            records[i].Advance();
    }
    return records;
}

TEST_F(SceneDrawingTest, InstancedModelsMoveByTheirRecordsAndTheListEndsOnThePassMatrix)
{
    const XMFLOAT3 probe = {1.5f, -2.0f, 0.75f};
    for (int kind : {AnimatedInstance::kRising, AnimatedInstance::kTumbling, AnimatedInstance::kSpinning}) {
        const std::vector<AnimatedInstance> records = TurnedRecords(kind, 3);
        std::vector<AssimpModel> list;
        for (int i = 0; i < 3; ++i)
            list.push_back(TestModel({{0, 3u + i}}, {false}, kFirstModelViews));
        const size_t before = Draws().size();
        m_App.DrawInstancedList(*m_Recorder, PassMatrix(), PassOpaque, records, list);
        const std::vector<Draw> draws = Draws();
        ASSERT_EQ(draws.size(), before + 3) << "kind " << kind;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(records[i].GetAngle(2), 0.0f);
            ExpectMaps(draws[before + i].camera, probe, PlaceInstance(records[i], probe),
                       ("kind " + std::to_string(kind) + ", model " + std::to_string(i)).c_str());
        }
        ExpectMaps(LastCamera(), probe, probe, "after the list");
    }

    AnimatedInstance minion;
    minion.Init(AnimatedInstance::kRolling, {1, 2, 3, 0}, 0.1f, 20.0f);
    AnimatedInstance turned = minion;
    for (int step = 0; step < 90; ++step)
        turned.Advance();
    m_App.GetMinionInstances() = {minion, turned};
    m_Scene->GetList(Scene::kMinionList).push_back(TestModel({{0, 3}}, {false}, kFirstModelViews));
    m_Scene->GetList(Scene::kMinionList).push_back(TestModel({{0, 4}}, {false}, kFirstModelViews));
    const size_t before = Draws().size();
    m_App.DrawAnimatedList(*m_Recorder, PassMatrix(), PassOpaque);
    const std::vector<Draw> draws = Draws();
    ASSERT_EQ(draws.size(), before + 2);
    ExpectMaps(draws[before].camera, {0, 0, 0}, {12, 24, 36}, "minion origin");
    ExpectMaps(draws[before + 1].camera, probe, PlaceMinion(turned, probe), "turned minion");
    ExpectMaps(LastCamera(), probe, probe, "after the minions");
}

// The demo's own pairings: each list against the records the application
// builds for it. The monitor list holds one model more than there are
// monitor records; that model is not drawn.
TEST_F(SceneDrawingTest, EachInstancedListDrawsOneModelPerRecordItHas)
{
    std::vector<AnimatedInstance>& minions = m_App.GetMinionInstances();
    std::vector<AnimatedInstance>& monitors = m_App.GetMonitorInstances();
    std::vector<AnimatedInstance>& tori = m_App.GetTorusInstances();
    std::vector<AnimatedInstance>& rows = m_App.GetTorusRowInstances();
    CreateDemoInstances(InstanceCount, minions, monitors, tori, rows);

    struct Case {
        int list;
        size_t models;
        const std::vector<AnimatedInstance>* records; // null: the minions of DrawAnimatedList
        size_t drawn;
    };
    const Case cases[] = {
        {Scene::kMonitorList, InstanceCount, &monitors, InstanceCount - 1},
        {Scene::kTorusList, 2, &tori, 2},
        {Scene::kTorusRowList, TorusRowCount, &rows, TorusRowCount},
        {Scene::kMinionList, InstanceCount - 1, nullptr, InstanceCount - 1},
    };
    for (const Case& c : cases) {
        std::vector<AssimpModel>& list = m_Scene->GetList(c.list);
        for (size_t i = 0; i < c.models; ++i)
            list.push_back(TestModel({{0, 3}}, {false}, kFirstModelViews));
        const size_t before = Draws().size();
        if (c.records != nullptr)
            m_App.DrawInstancedList(*m_Recorder, XMMatrixIdentity(), PassOpaque, *c.records, list);
        else
            m_App.DrawAnimatedList(*m_Recorder, XMMatrixIdentity(), PassOpaque);
        EXPECT_EQ(Draws().size() - before, c.drawn) << "list " << c.list;
    }
}

} // namespace
