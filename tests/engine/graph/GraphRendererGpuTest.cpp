// The graph renderer set up on lavapipe with the Vulkan validation layer on
// (any message fails the test): both pipelines build without a message, and
// the profiler's samples land in the two global series as the renderer
// keeps them (every sample in the first slot, extremes over a window).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OverlayTestDevice.h"
#include "engine/framework/GraphRenderer.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace {

// The device for the suite; the renderer started and shut down by each test.
class GraphRendererGpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gputest::StartWithRenderTargets(16, 16); }
    static void TearDownTestSuite() { gputest::StopWithRenderTargets(); }

    void SetUp() override
    {
        ASSERT_NE(Graphics::Device, nullptr);
        m_InitializeMessages = gputest::StandardErrorOf(GraphRenderer::Initialize);
    }
    void TearDown() override { GraphRenderer::Shutdown(); }

    std::string m_InitializeMessages;
};

void ExpectColor(const GraphColor& actual, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(actual.r, r);
    EXPECT_FLOAT_EQ(actual.g, g);
    EXPECT_FLOAT_EQ(actual.b, b);
    EXPECT_FLOAT_EQ(actual.a, a);
}

TEST_F(GraphRendererGpuTest, PipelinesBuiltWithoutADepthFormat)
{
    EXPECT_EQ(m_InitializeMessages, "");
    EXPECT_NE(GraphRenderer::RootSignature.GetSignature(), nullptr);
    for (const GraphicsPipeline* pipeline : {&GraphRenderer::LinePipeline, &GraphRenderer::BackgroundPipeline}) {
        EXPECT_NE(pipeline->GetPipelineStateObject(), nullptr);
        EXPECT_EQ(pipeline->GetDesc().DSVFormat, DXGI_FORMAT_UNKNOWN);
        EXPECT_EQ(pipeline->GetDesc().RTVFormats[0], RenderTargets::UiOverlay.GetFormat());
    }
    EXPECT_EQ(GraphRenderer::LinePipeline.GetDesc().PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
    EXPECT_EQ(GraphRenderer::BackgroundPipeline.GetDesc().PrimitiveTopologyType,
              D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
}

TEST_F(GraphRendererGpuTest, InitializeMakesTheTwoGlobalSeries)
{
    const GraphSet& global = GraphRenderer::GlobalSet;
    ASSERT_EQ(global.GetSeriesCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(global.GetSeries(i)->GetArrayCount(), 1u);
        EXPECT_EQ(global.GetSeries(i)->GetSampleCount(), 512u);
        EXPECT_FALSE(global.GetSeries(i)->IsShown());
    }
    ExpectColor(global.GetSeries(0)->GetColor(), 0.0f, 0.5f, 0.5f, 1.0f);
    ExpectColor(global.GetSeries(1)->GetColor(), 1.0f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(global.GetScale(0), 15.0f);

    const GraphSet& profile = GraphRenderer::ProfileSet;
    EXPECT_EQ(profile.GetSeriesCount(), 0u);
    EXPECT_EQ(profile.GetScale(0), 15.0f);
    EXPECT_EQ(profile.GetScale(1), 1.0f);
    // Colour i from the bits of i + 1.
    ASSERT_EQ(profile.GetColorCount(), 4u);
    ExpectColor(profile.GetColor(0), 1.0f, 0.3f, 0.3f, 1.0f);
    ExpectColor(profile.GetColor(1), 0.0f, 1.3f, 0.3f, 1.0f);
    ExpectColor(profile.GetColor(2), 1.0f, 1.3f, 0.3f, 1.0f);
    ExpectColor(profile.GetColor(3), 0.0f, 0.3f, 1.3f, 1.0f);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(profile.GetColorIndex(i), i);
}

TEST_F(GraphRendererGpuTest, EverySampleOverwritesTheFirstSlot)
{
    GraphSet& global = GraphRenderer::GlobalSet;
    ASSERT_EQ(global.GetSeriesCount(), 2u);
    const float* cpu = global.GetSeries(0)->GetSamples(0);
    const float* gpu = global.GetSeries(1)->GetSamples(0);
    EXPECT_EQ(global.GetMaximum(), 0.0f);
    EXPECT_EQ(global.GetMinimum(), 4294967296.0f);

    GraphRenderer::RecordSample(5.0f, 7.0f, 0, 0);
    GraphRenderer::RecordSample(3.0f, 9.0f, 0, 0);
    GraphRenderer::RecordSample(4.0f, 2.0f, 0, 0);
    EXPECT_EQ(cpu[0], 4.0f);
    EXPECT_EQ(gpu[0], 2.0f);
    for (uint32_t i = 1; i < 512; ++i) {
        ASSERT_EQ(cpu[i], 0.0f) << "slot " << i;
        ASSERT_EQ(gpu[i], 0.0f) << "slot " << i;
    }
    // Extremes follow the CPU value only.
    EXPECT_EQ(global.GetMaximum(), 5.0f);
    EXPECT_EQ(global.GetMinimum(), 3.0f);
    EXPECT_EQ(global.GetVariableMaximum(0), 5.0f);
    EXPECT_EQ(global.GetVariableMinimum(0), 3.0f);

    // No series, or another kind: nothing.
    GraphRenderer::RecordSample(100.0f, 100.0f, GraphRenderer::kNoSeries, 0);
    GraphRenderer::RecordSample(100.0f, 100.0f, 0, 1);
    EXPECT_EQ(cpu[0], 4.0f);
    EXPECT_EQ(gpu[0], 2.0f);
    EXPECT_EQ(global.GetMaximum(), 5.0f);

    GraphRenderer::SetSelectedTimer(12);
    EXPECT_EQ(GraphRenderer::SelectedTimer, 12u);
}

TEST_F(GraphRendererGpuTest, ExtremesAreForgottenAfterTheirWindow)
{
    GraphSet set(2, 1);
    const struct {
        uint32_t position;
        float value, max, min;
    } steps[] = {
        {0, 5.0f, 5.0f, 5.0f},
        {512, 4.0f, 5.0f, 4.0f}, // 512 frames old is still inside the window
        {513, 3.0f, 3.0f, 3.0f}, // the maximum of frame 0 is not
        {1025, 3.5f, 3.5f, 3.0f},
        {1026, 3.25f, 3.5f, 3.25f},
    };
    for (const auto& step : steps) {
        set.UpdateExtremes(&step.value, 512, step.position);
        EXPECT_EQ(set.GetMaximum(), step.max) << "frame " << step.position;
        EXPECT_EQ(set.GetMinimum(), step.min) << "frame " << step.position;
        EXPECT_EQ(set.GetVariableMaximum(0), step.max) << "frame " << step.position;
        EXPECT_EQ(set.GetVariableMinimum(0), step.min) << "frame " << step.position;
    }
}

// Both sets lose their series; a later sample then has nowhere to go and
// leaves the global extremes as they were. The series are made again for
// the suite's other tests.
TEST_F(GraphRendererGpuTest, ShutdownFreesEverySeries)
{
    EXPECT_EQ(GraphRenderer::NewSeries(1), GraphRenderer::kNoSeries);
    GraphSet& global = GraphRenderer::GlobalSet;
    ASSERT_EQ(global.GetSeriesCount(), 2u);
    GraphRenderer::ProfileSet.AddSeries(std::make_unique<GraphSeries>(2));
    ASSERT_EQ(GraphRenderer::ProfileSet.GetSeriesCount(), 1u);
    const float maximum = global.GetMaximum(), minimum = global.GetMinimum();

    GraphRenderer::Shutdown();
    EXPECT_EQ(global.GetSeriesCount(), 0u);
    EXPECT_EQ(GraphRenderer::ProfileSet.GetSeriesCount(), 0u);

    // Above any maximum and below any minimum the suite leaves.
    GraphRenderer::RecordSample(1000.0f, 1000.0f, 0, 0);
    GraphRenderer::RecordSample(0.5f, 0.5f, 0, 0);
    EXPECT_EQ(global.GetSeriesCount(), 0u);
    EXPECT_EQ(global.GetMaximum(), maximum);
    EXPECT_EQ(global.GetMinimum(), minimum);
    EXPECT_EQ(global.GetVariableMaximum(0), maximum);

    EXPECT_EQ(gputest::StandardErrorOf(GraphRenderer::Initialize), "");
    ASSERT_EQ(global.GetSeriesCount(), 2u);
}

TEST_F(GraphRendererGpuTest, StartsAgainAsAtFirstAfterShutdown)
{
    GraphRenderer::RecordSample(6.0f, 1.0f, 0, 0);
    GraphRenderer::SetSelectedTimer(7);
    GraphRenderer::Shutdown();
    EXPECT_EQ(gputest::StandardErrorOf(GraphRenderer::Initialize), "");

    const GraphSet& global = GraphRenderer::GlobalSet;
    ASSERT_EQ(global.GetSeriesCount(), 2u);
    EXPECT_EQ(global.GetSeries(0)->GetSamples(0)[0], 0.0f);
    EXPECT_EQ(global.GetMaximum(), 0.0f) << "the extremes of the first start are gone";
    EXPECT_EQ(global.GetMinimum(), 4294967296.0f);
    EXPECT_EQ(global.GetVariableMaximum(0), 0.0f);
    EXPECT_EQ(GraphRenderer::SelectedTimer, 0u);
    EXPECT_EQ(GraphRenderer::ProfileSet.GetSeriesCount(), 0u);
    EXPECT_NE(GraphRenderer::LinePipeline.GetPipelineStateObject(), nullptr);
}

} // namespace
