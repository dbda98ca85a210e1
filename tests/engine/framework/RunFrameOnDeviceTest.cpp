// Frames of the run loop over the real device and a swap chain of a hidden
// window (lavapipe, validation on when the run asks for it): the application
// draws into the cleared UI overlay, bound alone at its full size, on every
// frame, and each frame is presented.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "d3d12/Validation.h"
#include "engine/framework/GameCore.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace {

// What the application saw when it was asked to draw its interface.
struct UiCall {
    std::wstring recorderName;
    D3D12_RESOURCE_STATES overlayState;
    uint32_t pendingBarriers;
};

class RecordingApp : public GameCore::IGameApp {
public:
    void Startup() override {}
    void Cleanup() override {}
    bool IsDone() override { return false; }
    void Update(float, int part) override { m_UpdateParts.push_back(part); }
    void RenderScene(int) override { ++m_ScenePaths; }
    void RenderScenePart2(int) override { ++m_ScenePaths; }
    void RenderScenePart3(int) override { ++m_ScenePaths; }
    void RenderScenePart5(int) override { ++m_ScenePaths; }
    void RenderUI(GraphicsRecorder& recorder) override
    {
        m_UiCalls.push_back({recorder.GetName(), RenderTargets::UiOverlay.GetUsageState(),
                             recorder.PendingBarrierCount()});
    }

    std::vector<int> m_UpdateParts;
    std::vector<UiCall> m_UiCalls;
    int m_ScenePaths = 0;
};

TEST(RunFrameOnDevice, EveryFrameHandsTheClearedOverlayToTheApplicationAndPresents)
{
    const uint32_t messagesBefore = platform::VulkanValidationMessageCount();

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = GameCore::WndProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"RunFrameTest";
    RegisterClassExW(&windowClass);
    GameCore::MainWindow = CreateWindowExW(0, L"RunFrameTest", L"", WS_MAXIMIZEBOX, 0, 0, 320, 180, 0, nullptr,
                                           windowClass.hInstance, nullptr);
    ASSERT_NE(GameCore::MainWindow, 0);

    Graphics::DisplayWidth = 320;
    Graphics::DisplayHeight = 180;
    Graphics::NativeResolutionSetting = 0;
    testing::internal::CaptureStdout();
    Graphics::Initialize();
    testing::internal::GetCapturedStdout();

    RecordingApp app;
    constexpr int kFrames = 3;
    for (int frame = 0; frame < kFrames; ++frame)
        EXPECT_TRUE(GameCore::RunFrame(app));

    ASSERT_EQ(app.m_UiCalls.size(), static_cast<size_t>(kFrames));
    for (const UiCall& call : app.m_UiCalls) {
        EXPECT_EQ(call.recorderName, L"Render UI");
        EXPECT_EQ(call.overlayState, D3D12_RESOURCE_STATE_RENDER_TARGET);
        EXPECT_EQ(call.pendingBarriers, 0u) << "no barrier is left pending when the application draws";
    }
    // Without a timeline no part is chosen, so no scene path runs.
    EXPECT_EQ(app.m_UpdateParts, std::vector<int>(kFrames, 0));
    EXPECT_EQ(app.m_ScenePaths, 0);
    EXPECT_EQ(RenderTargets::UiOverlay.GetWidth(), 320u);
    EXPECT_EQ(RenderTargets::UiOverlay.GetHeight(), 180u);
    EXPECT_EQ(Graphics::GetFrameCount(), static_cast<uint64_t>(kFrames));
    EXPECT_EQ(Graphics::CurrentBackBuffer, static_cast<uint32_t>(kFrames % Graphics::SwapChainBufferCount));

    Graphics::PrepareShutdown();
    Graphics::Shutdown();
    EXPECT_EQ(Graphics::Device, nullptr);
    DestroyWindow(GameCore::MainWindow);
    EXPECT_EQ(platform::VulkanValidationMessageCount(), messagesBefore) << "validation messages";
}

} // namespace
