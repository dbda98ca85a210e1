// The native-resolution switch over the real device (lavapipe, validation on
// when the run asks for it): the render-target set is built at the chosen
// size only after the queues have gone idle, and only when the size changes.
#include <gtest/gtest.h>

#include "GpuTestDevice.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/RenderTargets.h"

namespace {

// One device for the suite, with the common states and the display size the
// targets are built for.
class NativeResolutionOnDeviceTest : public gputest::DeviceTest {
protected:
    static void SetUpTestSuite()
    {
        gputest::StartDevice();
        if (Graphics::Device == nullptr)
            return;
        CommonStates::Initialize();
        Graphics::DisplayWidth = 1600;
        Graphics::DisplayHeight = 900;
        Graphics::NativeWidth = 0;
        Graphics::NativeHeight = 0;
    }
    static void TearDownTestSuite()
    {
        if (Graphics::Device == nullptr)
            return;
        gputest::StopDevice();
        Graphics::DisplayWidth = 1920;
        Graphics::DisplayHeight = 1080;
        Graphics::NativeResolutionSetting = 2;
    }
    // Work on the direct queue that the switch must wait for.
    static uint64_t SubmitWork()
    {
        GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Pending");
        recorder.Transition(RenderTargets::UiOverlay, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
        recorder.ClearColor(RenderTargets::UiOverlay);
        return recorder.Finish();
    }

    static void ExpectNativeSize(uint32_t width, uint32_t height)
    {
        EXPECT_EQ(Graphics::NativeWidth, width);
        EXPECT_EQ(Graphics::NativeHeight, height);
        EXPECT_EQ(RenderTargets::MainColorBuffer.GetWidth(), width);
        EXPECT_EQ(RenderTargets::MainColorBuffer.GetHeight(), height);
        EXPECT_EQ(RenderTargets::TemporalColor[1].GetWidth(), width);
        // The display-size targets follow the display, not the native size.
        EXPECT_EQ(RenderTargets::UiOverlay.GetWidth(), 1600u);
        EXPECT_EQ(RenderTargets::UiOverlay.GetHeight(), 900u);
        EXPECT_EQ(RenderTargets::BicubicIntermediate.GetWidth(), 1600u);
        EXPECT_EQ(RenderTargets::BicubicIntermediate.GetHeight(), height);
    }
};

TEST_F(NativeResolutionOnDeviceTest, BuildsTheTargetsAtTheChosenSizeOnlyWhenItChanges)
{
    Graphics::NativeResolutionSetting = 2;
    Graphics::ApplyNativeResolution();
    ExpectNativeSize(1920, 1080);
    ASSERT_NE(RenderTargets::MainColorBuffer.GetResource(), nullptr);

    // The current value again: nothing is rebuilt.
    ID3D12Resource* const built = RenderTargets::MainColorBuffer.GetResource();
    Graphics::ApplyNativeResolution();
    EXPECT_EQ(RenderTargets::MainColorBuffer.GetResource(), built);

    CommandQueue& direct = Graphics::QueueManager.GetGraphicsQueue();
    const uint64_t pending = SubmitWork();
    Graphics::NativeResolutionSetting = 0;
    Graphics::ApplyNativeResolution();
    EXPECT_TRUE(direct.IsFenceDone(pending)) << "the targets were rebuilt while the GPU could still use them";
    ExpectNativeSize(1280, 720);
    EXPECT_NE(RenderTargets::MainColorBuffer.GetResource(), nullptr);
}

} // namespace
