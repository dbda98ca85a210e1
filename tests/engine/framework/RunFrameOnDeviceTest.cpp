// Frames of the run loop over the real device and a swap chain of a hidden
// window (lavapipe, validation on when the run asks for it): the application
// gets the timeline's part and its render path, draws into the cleared UI
// overlay, bound alone at its full size, on every frame, and each frame is
// presented; reaching the end posts the quit and still presents.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "d3d12/Validation.h"
#include "demo/DemoTimeline.h"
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
    // Each path is recorded as path * 10 + the part it was handed.
    void RenderScene(int part) override { m_ScenePaths.push_back(10 + part); }
    void RenderScenePart2(int part) override { m_ScenePaths.push_back(20 + part); }
    void RenderScenePart3(int part) override { m_ScenePaths.push_back(30 + part); }
    void RenderScenePart5(int part) override { m_ScenePaths.push_back(50 + part); }
    void RenderUI(GraphicsRecorder& recorder) override
    {
        m_UiCalls.push_back({recorder.GetName(), RenderTargets::UiOverlay.GetUsageState(),
                             recorder.PendingBarrierCount()});
    }

    std::vector<int> m_UpdateParts;
    std::vector<UiCall> m_UiCalls;
    std::vector<int> m_ScenePaths;
};

TEST(RunFrameOnDevice, EveryFramePlaysTheTimelineDrawsTheOverlayAndPresentsUntilTheEndQuits)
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

    DemoTimeline::Initialize();
    GameCore::PartStepTimeMs = 0.0f;
    RecordingApp app;
    constexpr int kPartOneFrames = 3;
    for (int frame = 0; frame < kPartOneFrames; ++frame)
        EXPECT_TRUE(GameCore::RunFrame(app));
    MSG msg = {};
    EXPECT_FALSE(PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));

    // The last part with exactly its 20 s behind it: it plays one more frame,
    // and the frame after that is the end.
    DemoTimeline::CurrentPart = 5;
    DemoTimeline::CurrentStep = 0;
    DemoTimeline::CurrentShot = 0;
    GameCore::PartStepTimeMs = 20000.0f;
    EXPECT_TRUE(GameCore::RunFrame(app));
    EXPECT_FALSE(PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_TRUE(GameCore::RunFrame(app));
    ASSERT_TRUE(PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the end posts the quit";
    EXPECT_EQ(msg.wParam, 0u);
    constexpr int kFrames = kPartOneFrames + 2;

    ASSERT_EQ(app.m_UiCalls.size(), static_cast<size_t>(kFrames));
    for (const UiCall& call : app.m_UiCalls) {
        EXPECT_EQ(call.recorderName, L"Render UI");
        EXPECT_EQ(call.overlayState, D3D12_RESOURCE_STATE_RENDER_TARGET);
        EXPECT_EQ(call.pendingBarriers, 0u) << "no barrier is left pending when the application draws";
    }
    EXPECT_EQ(app.m_UpdateParts, (std::vector<int>{1, 1, 1, 5, DemoTimeline::EndPart}));
    EXPECT_EQ(app.m_ScenePaths, (std::vector<int>{11, 11, 11, 55})) << "the end has no render path";
    EXPECT_EQ(RenderTargets::UiOverlay.GetWidth(), 320u);
    EXPECT_EQ(RenderTargets::UiOverlay.GetHeight(), 180u);
    EXPECT_EQ(Graphics::GetFrameCount(), static_cast<uint64_t>(kFrames));
    EXPECT_EQ(Graphics::CurrentBackBuffer, static_cast<uint32_t>(kFrames % Graphics::SwapChainBufferCount));

    Graphics::PrepareShutdown();
    Graphics::Shutdown();
    EXPECT_EQ(Graphics::Device, nullptr);
    DestroyWindow(GameCore::MainWindow);
    // The window's end posts a quit of its own; it is not the next test's.
    while (PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_EQ(platform::VulkanValidationMessageCount(), messagesBefore) << "validation messages";
}

} // namespace
