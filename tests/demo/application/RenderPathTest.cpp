// The application's pipelines and its four render paths on the recording
// device: each pipeline with its shaders and states, each path's passes in
// order (pipeline, depth target and draws), per part, lighting model and
// tile-count view, over small lists of known sizes, the effects that close
// each part with the depth they read, and the world constants that the
// colour pass sees after the asynchronous-SSAO flush.
#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CompiledShaders/CameraVelocityCS.h"
#include "CompiledShaders/CutoutPS.h"
#include "CompiledShaders/DeferredLightingPS.h"
#include "CompiledShaders/DepthVS.h"
#include "CompiledShaders/DoFTileCoCCS.h"
#include "CompiledShaders/ForwardPS.h"
#include "CompiledShaders/ForwardPlusPS.h"
#include "CompiledShaders/GBufferPS.h"
#include "CompiledShaders/ModelVS.h"
#include "CompiledShaders/MotionBlurPrepCS.h"
#include "CompiledShaders/ScreenQuadVS.h"
#include "CompiledShaders/SkyVS.h"
#include "CompiledShaders/SsaoLinearizeDepthCS.h"
#include "CompiledShaders/TemporalAAResolveCS.h"
#include "CompiledShaders/TileCountPS.h"
#include "ApplicationTestSupport.h"
#include "demo/Corvadel.h"
#include "demo/LightManager.h"
#include "demo/Scene.h"
#include "demo/SkyPass.h"
#include "effects/DepthOfField.h"
#include "effects/MotionBlur.h"
#include "effects/PostEffects.h"
#include "effects/SSAO.h"
#include "effects/TemporalAA.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace {

using drawtest::TestModel;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 36;

bool Same(const D3D12_SHADER_BYTECODE& code, const void* binary) { return code.pShaderBytecode == binary; }

// A pipeline by its shaders and the states that tell the scene's apart.
std::string NameOf(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& d)
{
    const bool twoSided = d.RasterizerState.CullMode == D3D12_CULL_MODE_NONE;
    if (Same(d.VS, g_pDepthVS)) {
        const bool shadow = d.DSVFormat == DXGI_FORMAT_D16_UNORM;
        const bool cutout = Same(d.PS, g_pCutoutPS);
        return std::string(cutout ? "cutout " : "") + (shadow ? "shadow" : "depth");
    }
    if (Same(d.VS, g_pModelVS)) {
        if (Same(d.PS, g_pForwardPlusPS))
            return twoSided ? "forward+ two-sided" : "forward+";
        if (Same(d.PS, g_pForwardPS))
            return "forward";
        if (Same(d.PS, g_pGBufferPS))
            return "g-buffer";
        if (Same(d.PS, g_pTileCountPS))
            return "tile count";
    }
    if (Same(d.VS, g_pScreenQuadVS) && Same(d.PS, g_pDeferredLightingPS))
        return "deferred lighting";
    if (Same(d.VS, g_pSkyVS))
        return "sky";
    return "?";
}

class RenderPathTest : public drawtest::ApplicationTest {
protected:
    void SetUp() override
    {
        StartApplication(kWidth, kHeight);
        // Two meshes of list 0, one of them cut-out; one model in each
        // other list, but three monitors against two records.
        m_Scene->GetList(Scene::kPyramidList).push_back(TestModel({{0, 3}, {1, 3}}, {false, true}, 0xA0000000));
        for (int list : {Scene::kScene1List, Scene::kScene3List, Scene::kFinaleList, Scene::kTorusRowList})
            m_Scene->GetList(list).push_back(TestModel({{0, 3}, {1, 3}}, {false, true}, 0xA0000000));
        for (int i = 0; i < 3; ++i)
            m_Scene->GetList(Scene::kMonitorList).push_back(TestModel({{0, 3}}, {false}, 0xA0000000));
        for (int i = 0; i < 2; ++i) {
            m_Scene->GetList(Scene::kTorusList).push_back(TestModel({{0, 3}}, {false}, 0xA0000000));
            m_Scene->GetList(Scene::kMinionList).push_back(TestModel({{0, 3}}, {false}, 0xA0000000));
        }
        AnimatedInstance record;
        record.Init(AnimatedInstance::kRising, {0, 0, 0, 0}, 0.1f, 10.0f);
        m_App.GetMonitorInstances().assign(2, record);
        m_App.GetTorusInstances().assign(2, record);
        m_App.GetMinionInstances().assign(2, record);
        m_App.GetTorusRowInstances().assign(1, record);
    }

    // One frame of a part: the update, then its path; the passes it recorded
    // as "pipeline @ depth target: draws".
    std::vector<std::string> Frame(int part)
    {
        m_App.Update(1.0f / 60.0f, part);
        switch (part) {
        case 1: m_App.RenderScene(part); break;
        case 2: m_App.RenderScenePart2(part); break;
        case 3: m_App.RenderScenePart3(part); break;
        default: m_App.RenderScenePart5(part); break;
        }
        return Passes(LastDrawingList());
    }

    std::vector<std::string> Passes(const fake::CommandList& list) const
    {
        const LightManager& lights = ActiveScene->GetLightManager();
        const std::map<uint64_t, std::string> targets = {
            {0, "none"},
            {RenderTargets::SceneDepthBuffer.GetDsv().ptr, "depth"},
            {RenderTargets::SceneDepthBuffer.GetDsvDepthReadOnly().ptr, "depth read"},
            {RenderTargets::ShadowMap.GetDsv().ptr, "sun map"},
            {const_cast<LightManager&>(lights).GetLightShadowTempBuffer().GetDsv().ptr, "light map"},
        };
        std::map<uint64_t, std::string> pipelines;
        for (const fake::PipelineState* state : m_Device->m_GraphicsPipelines)
            pipelines[fake::CommandList::Address(static_cast<const ID3D12PipelineState*>(state))] =
                NameOf(state->m_GraphicsDesc);

        std::vector<std::string> passes;
        std::string pipeline = "?", target = "?";
        int draws = 0;
        auto close = [&] {
            if (draws > 0)
                passes.push_back(pipeline + " @ " + target + ": " + std::to_string(draws));
            draws = 0;
        };
        for (const fake::Command& command : list.LatestRecording()) {
            if (command.name == "SetPipelineState") {
                close();
                pipeline = pipelines.count(command.args[0]) ? pipelines[command.args[0]] : "?";
            } else if (command.name == "OMSetRenderTargets") {
                close();
                target = targets.count(command.args[1]) ? targets.at(command.args[1]) : "other";
            } else if (command.name == "CopyTextureRegion") {
                close();
                passes.push_back("copy to light slice " + std::to_string(command.args[1]));
            } else if (command.name == "DrawInstanced" || command.name == "DrawIndexedInstanced") {
                ++draws;
            }
        }
        close();
        return passes;
    }

};

using PassList = std::vector<std::string>;

// The two shadow passes of one light: list 0 whole, twice, then its slice.
PassList LightShadow(int slice)
{
    return {"shadow @ light map: 2", "cutout shadow @ light map: 2", "copy to light slice " + std::to_string(slice)};
}

PassList Join(std::initializer_list<PassList> parts)
{
    PassList all;
    for (const PassList& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(RenderPathTest, TheTenPipelinesAreSetUpWithTheirStates)
{
    struct Row {
        std::string name;
        D3D12_CULL_MODE cull;
        bool depthBias;
        BOOL colourWrite;
        D3D12_COMPARISON_FUNC depthFunc;
        BOOL depthTest;
        D3D12_DEPTH_WRITE_MASK depthWrite;
        UINT targets;
        DXGI_FORMAT depthFormat;
    };
    const DXGI_FORMAT depth = RenderTargets::SceneDepthBuffer.GetFormat();
    const DXGI_FORMAT shadow = RenderTargets::ShadowMap.GetFormat();
    const auto& rw = CommonStates::DepthReadWrite;
    const auto& eq = CommonStates::DepthEqual;
    const Row rows[] = {
        {"depth", D3D12_CULL_MODE_BACK, false, FALSE, rw.DepthFunc, TRUE, rw.DepthWriteMask, 0, depth},
        {"cutout depth", D3D12_CULL_MODE_NONE, false, FALSE, rw.DepthFunc, TRUE, rw.DepthWriteMask, 0, depth},
        {"shadow", D3D12_CULL_MODE_BACK, true, FALSE, rw.DepthFunc, TRUE, rw.DepthWriteMask, 0, shadow},
        {"cutout shadow", D3D12_CULL_MODE_NONE, true, FALSE, rw.DepthFunc, TRUE, rw.DepthWriteMask, 0, shadow},
        {"forward+", D3D12_CULL_MODE_BACK, false, TRUE, eq.DepthFunc, TRUE, eq.DepthWriteMask, 1, depth},
        {"g-buffer", D3D12_CULL_MODE_BACK, false, TRUE, eq.DepthFunc, TRUE, eq.DepthWriteMask, 3, depth},
        // A pass without a depth target tests no depth.
        {"deferred lighting", D3D12_CULL_MODE_BACK, false, TRUE, CommonStates::DepthDisabled.DepthFunc, FALSE,
         CommonStates::DepthDisabled.DepthWriteMask, 1, DXGI_FORMAT_UNKNOWN},
        {"forward", D3D12_CULL_MODE_BACK, false, TRUE, eq.DepthFunc, TRUE, eq.DepthWriteMask, 1, depth},
        {"forward+ two-sided", D3D12_CULL_MODE_NONE, false, TRUE, eq.DepthFunc, TRUE, eq.DepthWriteMask, 1, depth},
        {"tile count", D3D12_CULL_MODE_BACK, false, TRUE, eq.DepthFunc, TRUE, eq.DepthWriteMask, 1, depth},
    };
    ASSERT_GE(m_Device->m_GraphicsPipelines.size(), m_FirstPipeline + 10);
    for (size_t i = 0; i < 10; ++i) {
        const Row& row = rows[i];
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC& d = m_Device->m_GraphicsPipelines[m_FirstPipeline + i]->m_GraphicsDesc;
        EXPECT_EQ(NameOf(d), row.name) << "pipeline " << i + 1;
        EXPECT_EQ(d.RasterizerState.CullMode, row.cull) << row.name;
        EXPECT_EQ(d.RasterizerState.DepthBias != 0, row.depthBias) << row.name;
        EXPECT_EQ(d.BlendState.RenderTarget[0].RenderTargetWriteMask != 0, bool(row.colourWrite)) << row.name;
        EXPECT_EQ(d.DepthStencilState.DepthEnable, row.depthTest) << row.name;
        if (row.depthTest) {
            EXPECT_EQ(d.DepthStencilState.DepthFunc, row.depthFunc) << row.name;
            EXPECT_EQ(d.DepthStencilState.DepthWriteMask, row.depthWrite) << row.name;
        }
        EXPECT_EQ(d.NumRenderTargets, row.targets) << row.name;
        EXPECT_EQ(d.DSVFormat, row.depthFormat) << row.name;
        EXPECT_EQ(d.InputLayout.NumElements, SceneShaders::kInputElementCount) << row.name;
        EXPECT_EQ(d.SampleDesc.Count, 1u) << row.name;
    }
}

TEST_F(RenderPathTest, EachPartsPassesRunInTheirOrder)
{
    // Forward+ with the default settings. Part 1's pre-pass: list 11's
    // opaque mesh, two of the three monitors (two records), both tori; its
    // colour pass draws them again, then list 0 two-sided where it matches.
    const PassList part1 = {"depth @ depth: 5",        "shadow @ sun map: 2", "cutout shadow @ sun map: 2",
                          "forward+ @ depth read: 5", "forward+ two-sided @ depth read: 2", "sky @ depth read: 1"};
    // Part 2: list 0 whole, list 0's opaque mesh, the two minions.
    const PassList part2 = {"depth @ depth: 5",        "shadow @ sun map: 2", "cutout shadow @ sun map: 2",
                          "forward+ @ depth read: 3", "forward+ two-sided @ depth read: 2", "sky @ depth read: 1"};
    // Part 3 lights its hall with the Forward shader, whatever the model, and
    // casts the sun's shadow from the same lists twice.
    const PassList part3 = {"depth @ depth: 2", "shadow @ sun map: 2", "cutout shadow @ sun map: 2",
                          "forward @ depth read: 2", "sky @ depth read: 1"};
    // Part 5 casts from list 3, which is empty, and renders no light's map.
    const PassList part5 = {"depth @ depth: 1", "forward+ @ depth read: 1", "sky @ depth read: 1"};

    EXPECT_EQ(Frame(1), Join({LightShadow(0), part1}));
    EXPECT_EQ(Frame(2), Join({LightShadow(1), part2}));
    LightingModel = kLightingDeferred;
    EXPECT_EQ(Frame(3), Join({LightShadow(2), part3}));
    EXPECT_EQ(int32_t(LightingModel), kLightingForwardPlus);
    EXPECT_EQ(Frame(5), part5);
    for (int slice = 3; slice < 8; ++slice)
        EXPECT_EQ(Frame(1), Join({LightShadow(slice), part1}));
    // All eight maps are done: they are never rendered again.
    EXPECT_EQ(Frame(1), part1);
    EXPECT_EQ(m_App.GetLightShadowsDone(), 8u);
}

TEST_F(RenderPathTest, DeferredFillsTheGBufferFromListZeroAndForwardAndTileCountsSwapTheLitPipeline)
{
    for (int frame = 0; frame < 8; ++frame)
        Frame(1); // the eight light maps out of the way

    LightingModel = kLightingDeferred;
    const PassList deferredTail = {"g-buffer @ depth read: 2", "deferred lighting @ none: 1", "sky @ depth read: 1"};
    EXPECT_EQ(Frame(1), Join({{"depth @ depth: 5", "shadow @ sun map: 2", "cutout shadow @ sun map: 2"}, deferredTail}));
    EXPECT_EQ(Frame(5), Join({{"depth @ depth: 1"}, deferredTail}));

    LightingModel = kLightingForward;
    EXPECT_EQ(Frame(5), (PassList{"depth @ depth: 1", "forward @ depth read: 1", "sky @ depth read: 1"}));

    // The tile-count view takes Forward+'s place and drops list 0's pass.
    LightingModel = kLightingForwardPlus;
    ShowWaveTileCounts = true;
    EXPECT_EQ(Frame(2), (PassList{"depth @ depth: 5", "shadow @ sun map: 2", "cutout shadow @ sun map: 2",
                                "tile count @ depth read: 3", "sky @ depth read: 1"}));
}

// The effects a part runs after its sky, on a device with typed loads of
// the colour format, with motion blur and temporal AA on. SSAO and "Always
// Linearize Z" are off, so the frame's linear depth is written only when a
// closing effect of the part reads it.
class ClosingEffectsTest : public RenderPathTest {
protected:
    void SetUp() override
    {
        RenderPathTest::SetUp();
        // The effects' pipelines go with each test's device.
        TemporalAA::Initialize();
        PostEffects::Initialize();
        SSAO::Initialize();
        m_Saved = {Graphics::TypedUavLoadR11G11B10, SSAO::Enable,         SSAO::AlwaysLinearizeZ,
                   SSAO::DebugDraw,                SSAO::AsyncCompute, TemporalAA::Enable,
                   MotionBlur::Enable,             DepthOfField::Enable};
        Graphics::TypedUavLoadR11G11B10 = true;
        SSAO::Enable = false;
        SSAO::AlwaysLinearizeZ = false;
        SSAO::DebugDraw = false;
        SSAO::AsyncCompute = false;
        TemporalAA::Enable = true;
        MotionBlur::Enable = true;
        DepthOfField::Enable = false;
    }
    void TearDown() override
    {
        Graphics::TypedUavLoadR11G11B10 = m_Saved[0];
        SSAO::Enable = m_Saved[1];
        SSAO::AlwaysLinearizeZ = m_Saved[2];
        SSAO::DebugDraw = m_Saved[3];
        SSAO::AsyncCompute = m_Saved[4];
        TemporalAA::Enable = m_Saved[5];
        MotionBlur::Enable = m_Saved[6];
        DepthOfField::Enable = m_Saved[7];
        RenderPathTest::TearDown();
    }

    // The sky and the first dispatch of each effect that writes or reads
    // linear depth or closes a part, in order, with the depths bound to it.
    std::vector<std::string> Effects(const fake::CommandList& list) const
    {
        const uint32_t parity = Graphics::GetFrameCount() & 1;
        ColorBuffer* const linear = RenderTargets::LinearDepth;
        const std::map<uint64_t, std::string> views = {
            {linear[parity].GetUav().ptr, "writes this frame's linear depth"},
            {linear[parity].GetSrv().ptr, "reads this frame's linear depth"},
            {linear[1 - parity].GetUav().ptr, "writes last frame's linear depth"},
            {linear[1 - parity].GetSrv().ptr, "reads last frame's linear depth"},
            {RenderTargets::SceneDepthBuffer.GetDepthSrv().ptr, "reads the depth buffer"},
        };
        const std::pair<const void*, const char*> shaders[] = {
            {g_pSsaoLinearizeDepthCS, "linearize"}, {g_pCameraVelocityCS, "camera velocity"},
            {g_pTemporalAAResolveCS, "temporal AA"}, {g_pMotionBlurPrepCS, "motion blur"},
            {g_pDoFTileCoCCS, "depth of field"},
        };
        std::map<uint64_t, std::string> compute;
        for (const fake::PipelineState* state : m_Device->m_ComputePipelines)
            for (const auto& [code, name] : shaders)
                if (state->m_ComputeDesc.CS.pShaderBytecode == code)
                    compute[fake::CommandList::Address(static_cast<const ID3D12PipelineState*>(state))] = name;
        uint64_t sky = 0;
        for (const fake::PipelineState* state : m_Device->m_GraphicsPipelines)
            if (NameOf(state->m_GraphicsDesc) == "sky")
                sky = fake::CommandList::Address(static_cast<const ID3D12PipelineState*>(state));

        std::vector<std::string> effects;
        uint64_t pipeline = 0;
        // Root parameter -> its table's first view. Within a frame the tables
        // take fresh slots, so the view a slot holds now is the one it held.
        std::map<uint64_t, uint64_t> tables;
        for (const fake::Command& command : list.m_Commands) {
            if (command.name == "Reset") {
                effects.clear();
                tables.clear();
            } else if (command.name == "SetPipelineState") {
                pipeline = command.args[0];
            } else if (command.name == "SetComputeRootSignature") {
                tables.clear();
            } else if (command.name == "SetComputeRootDescriptorTable") {
                tables[command.args[0]] = m_Device->ViewIn(m_Device->CpuOf(command.args[1]));
            } else if (command.name == "DrawInstanced" && pipeline == sky) {
                effects.push_back("sky");
            } else if (command.name == "Dispatch" && compute.count(pipeline)) {
                std::string effect = compute[pipeline];
                const char* separator = ": ";
                for (const auto& [parameter, view] : tables)
                    if (views.count(view)) {
                        effect += separator + views.at(view);
                        separator = ", ";
                    }
                effects.push_back(effect);
                pipeline = 0; // the later dispatches of the same pass
            }
        }
        return effects;
    }

    std::vector<bool> m_Saved;
};

TEST_F(ClosingEffectsTest, EachPartClosesWithItsEffectsAndWritesTheLinearDepthThatTheyRead)
{
    const std::string linearize = "linearize: writes this frame's linear depth, reads the depth buffer";
    const std::string velocity = "camera velocity: reads this frame's linear depth";
    const std::string dof = "depth of field: reads this frame's linear depth";
    struct Case {
        int part;
        bool depthOfField;
        PassList want;
    };
    // Camera velocity and temporal AA read this frame's linear depth, depth
    // of field too; motion blur reads only the colour and the motion vectors.
    const Case cases[] = {
        {1, false, {linearize, "sky", velocity, "temporal AA"}},
        {2, false, {linearize, "sky", velocity, "temporal AA"}},
        {3, false, {"sky", "motion blur", "motion blur"}},
        {3, true, {linearize, "sky", "motion blur", dof}},
        {5, false, {"sky"}},
        {5, true, {"sky"}},
        {1, true, {linearize, "sky", velocity, "temporal AA"}},
    };
    for (const Case& c : cases) {
        DepthOfField::Enable = c.depthOfField;
        Frame(c.part);
        EXPECT_EQ(Effects(LastDrawingList()), c.want) << "part " << c.part << ", depth of field " << c.depthOfField;
        EXPECT_EQ(bool(DepthOfField::Enable), c.depthOfField) << "part " << c.part;
    }
}

// With SSAO on the compute queue the path submits its list before the
// colour pass and goes on in a new one, which starts without root
// arguments: its colour draws must see the frame's world constants again.
TEST_F(ClosingEffectsTest, AfterTheAsynchronousSsaoFlushTheColourDrawsHaveTheFramesWorldConstants)
{
    SSAO::Enable = true;
    SSAO::AsyncCompute = true;
    for (int part : {1, 2, 5}) {
        // Lists are reused from frame to frame and keep every call.
        std::map<const fake::CommandList*, size_t> before;
        for (const fake::CommandList* list : m_Device->m_Lists)
            before[list] = list->m_Commands.size();
        Frame(part);
        const fake::CommandList& list = LastDrawingList();
        const std::vector<fake::Command>& commands = list.m_Commands;
        const size_t start = before.count(&list) ? before[&list] : 0;
        size_t lastReset = start;
        for (size_t i = start; i < commands.size(); ++i)
            if (commands[i].name == "Reset")
                lastReset = i;
        ASSERT_GT(lastReset, start) << "part " << part << ": the frame was never flushed";

        // The block bound at the start of the frame, and the first one bound
        // after the last flush unless a draw comes first.
        std::vector<std::vector<uint8_t>> blocks(2);
        bool drawnAfter = false;
        for (size_t i = start; i < commands.size() && !drawnAfter; ++i) {
            const fake::Command& command = commands[i];
            std::vector<uint8_t>& block = blocks[i > lastReset ? 1 : 0];
            if (command.name == "SetGraphicsRootConstantBufferView" &&
                command.args[0] == SceneShaders::kWorldConstants && block.empty()) {
                const uint8_t* bytes = m_Device->BytesAt(command.args[1]);
                ASSERT_NE(bytes, nullptr);
                block.assign(bytes, bytes + sizeof(WorldConstant));
            }
            drawnAfter = i > lastReset && command.name == "DrawIndexedInstanced";
        }
        ASSERT_TRUE(drawnAfter) << "part " << part << ": no colour draw after the flush";
        ASSERT_FALSE(blocks[0].empty()) << "part " << part;
        ASSERT_FALSE(blocks[1].empty()) << "part " << part << ": world constants not bound after the flush";
        EXPECT_TRUE(blocks[1] == blocks[0]) << "part " << part;
    }
}

} // namespace
