// SSAO on the recording device at 1920 x 1080: the dispatches of a frame
// with their group counts, the profiler scope around them on the caller's
// list, and the queue waits of the compute-queue path in both directions.
#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeD3D12.h"
#include "effects/SSAO.h"
#include "engine/framework/Profiler.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/GpuTimeStamps.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace {

using Groups = std::vector<uint64_t>;

class SsaoRecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_Device = new fake::Device();
        Graphics::Device = s_Device;
        Graphics::QueueManager.Create(s_Device);
        CommonStates::Initialize();
        RenderTargets::Initialize(1920, 1080);
        SSAO::Initialize();
        GpuTimeStamps::Initialize(4096);
    }
    static void TearDownTestSuite()
    {
        Graphics::Shutdown();
        s_Device = nullptr;
    }
    void SetUp() override
    {
        SSAO::AsyncCompute = false;
        SSAO::DebugDraw = false;
    }
    void TearDown() override
    {
        SSAO::AsyncCompute = false;
        SSAO::DebugDraw = false;
    }

    static void Frame()
    {
        GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Scene Render");
        SSAO::Render(recorder, DirectX::XMMatrixIdentity(), 1.0f, 1000.0f);
        recorder.Finish();
    }

    static fake::CommandQueue& Queue(CommandQueue& queue)
    {
        return *static_cast<fake::CommandQueue*>(queue.GetCommandQueue());
    }

    // The dispatches of the last list a queue executed, from its last Reset.
    static std::vector<Groups> Dispatches(fake::CommandQueue& queue)
    {
        const auto* list = static_cast<const fake::CommandList*>(queue.m_Executed.back());
        std::vector<Groups> all;
        for (const fake::Command& command : list->LatestRecording())
            if (command.name == "Dispatch")
                all.push_back(command.args);
        return all;
    }

    // What the GPU's resolve would have put in the read-back buffer.
    static void SetStamps(uint32_t timer, uint64_t start, uint64_t stop)
    {
        for (fake::Resource* resource : s_Device->m_Resources) {
            if (resource->m_Name != L"GpuTimeStamp Buffer")
                continue;
            const uint64_t stamps[2] = {start, stop};
            std::memcpy(resource->m_Memory.data() + timer * 16, stamps, sizeof(stamps));
            return;
        }
        ADD_FAILURE() << "no read-back buffer";
    }

    static inline fake::Device* s_Device = nullptr;
};

TEST_F(SsaoRecordingTest, AFrameAt1920x1080DispatchesItsPassesWithTheirGroupCounts)
{
    ASSERT_EQ(int32_t(SSAO::HierarchyDepth), 3);
    ASSERT_EQ(int32_t(SSAO::QualityLevel), SSAO::kHigh);
    Frame();
    const std::vector<Groups> want = {
        {120, 68, 1}, // depth, levels 1 and 2: one group per 16 x 16 pixels
        {30, 17, 1},  // levels 3 and 4
        {8, 5, 16},   // level 3 from its 60 x 34 slices
        {15, 9, 1},   // level 3, 240 x 135, in high quality
        {15, 9, 16},  // level 2 from its 120 x 68 slices
        {30, 17, 1},  // level 2, 480 x 270, in high quality
        {30, 17, 16}, // level 1 from its 240 x 135 slices
        {31, 17, 1},  // up into level 2
        {61, 34, 1},  // up into level 1
        {121, 68, 1}, // up into "SSAO Full Res"
    };
    EXPECT_EQ(Dispatches(Queue(Graphics::QueueManager.GetGraphicsQueue())), want);
}

TEST_F(SsaoRecordingTest, TheSynchronousPathIsTimedAsGenerateSsaoInsideTheSceneScope)
{
    ASSERT_TRUE(SSAO::Enable);
    Profiler::Paused = false;
    GpuTimeStamps::ResolveAndRestart(); // the frame timer starts
    TimingNode& parent = *Profiler::CurrentScope;
    Frame();

    ASSERT_EQ(parent.m_ChildMap.count(L"Scene Render"), 1u);
    TimingNode& scene = *parent.m_ChildMap.at(L"Scene Render");
    ASSERT_EQ(scene.m_ChildMap.count(L"Generate SSAO"), 1u);
    TimingNode& ssao = *scene.m_ChildMap.at(L"Generate SSAO");
    EXPECT_EQ(ssao.m_Parent, &scene);
    EXPECT_EQ(Profiler::CurrentScope, &parent);

    // The scope's two timestamps enclose the ten dispatches, and nothing
    // else of the list.
    const auto query = [](uint32_t q) { return "query " + std::to_string(q); };
    std::vector<std::string> want = {query(2 * scene.m_Timer), query(2 * ssao.m_Timer)};
    want.insert(want.end(), 10, "dispatch");
    want.push_back(query(2 * ssao.m_Timer + 1));
    want.push_back(query(2 * scene.m_Timer + 1));
    const auto* list = static_cast<const fake::CommandList*>(
        Queue(Graphics::QueueManager.GetGraphicsQueue()).m_Executed.back());
    std::vector<std::string> order;
    for (const fake::Command& command : list->LatestRecording()) {
        if (command.name == "Dispatch")
            order.push_back("dispatch");
        else if (command.name == "EndQuery")
            order.push_back(query(uint32_t(command.args[2])));
    }
    EXPECT_EQ(order, want);

    // 1 ns per tick: the scope spans 2500 ns of a frame of 8000.
    GpuTimeStamps::ResolveAndRestart();
    SetStamps(0, 1000, 9000);
    SetStamps(scene.m_Timer, 2000, 8000);
    SetStamps(ssao.m_Timer, 3000, 5500);
    Profiler::Update();
    EXPECT_FLOAT_EQ(ssao.m_GpuTime.latest, 2500 * 1e-6f);
    EXPECT_FLOAT_EQ(scene.m_GpuTime.latest, 6000 * 1e-6f);
}

TEST_F(SsaoRecordingTest, OnTheComputeQueueEachQueueWaitsForTheOtherOnTheGpu)
{
    SSAO::AsyncCompute = true;
    SSAO::DebugDraw = true;
    fake::CommandQueue& direct = Queue(Graphics::QueueManager.GetGraphicsQueue());
    fake::CommandQueue& compute = Queue(Graphics::QueueManager.GetComputeQueue());
    const size_t directWaits = direct.m_GpuWaits.size(), computeWaits = compute.m_GpuWaits.size();
    const size_t directRuns = direct.m_Executed.size(), computeRuns = compute.m_Executed.size();
    Frame();

    // The depth is submitted first, and the compute queue waits for it.
    ASSERT_EQ(direct.m_Executed.size(), directRuns + 2);
    ASSERT_EQ(compute.m_Executed.size(), computeRuns + 1);
    ASSERT_EQ(compute.m_GpuWaits.size(), computeWaits + 1);
    EXPECT_EQ(compute.m_GpuWaits.back().first, Graphics::QueueManager.GetGraphicsQueue().GetFence());
    EXPECT_EQ(compute.m_GpuWaits.back().second, direct.m_Signals[direct.m_Signals.size() - 2]);
    EXPECT_EQ(Dispatches(compute).size(), 10u);

    // The debug view, the direct queue's only work after the flush, waits
    // for the compute queue's.
    ASSERT_EQ(direct.m_GpuWaits.size(), directWaits + 1);
    EXPECT_EQ(direct.m_GpuWaits.back().first, Graphics::QueueManager.GetComputeQueue().GetFence());
    EXPECT_EQ(direct.m_GpuWaits.back().second, compute.m_Signals.back());
    EXPECT_EQ(Dispatches(direct), (std::vector<Groups>{{240, 135, 1}}));
}

} // namespace
