// Frames of the run loop over the real device and a swap chain of a hidden
// window (lavapipe, validation on when the run asks for it): the application
// gets the timeline's part and its render path, draws into the cleared UI
// overlay, bound at its full size, on every frame, and each frame is
// presented; reaching the end posts the quit and still presents. The overlay
// is read back after each frame. The application's probe draws every other
// pixel, the other half on the next frame, so the pixels it skipped must
// hold the clear colour although the frame before drew them; it turns a
// pixel red unless the viewport (0, 0, 320, 180, depths 0 to 1) put it where
// it is, and the scissor must let it reach every pixel.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CompiledShaders/OverlayProbePS.h"
#include "CompiledShaders/OverlayProbeVS.h"
#include "FloatBits.h"
#include "GpuTestDevice.h"
#include "d3d12/Validation.h"
#include "demo/DemoTimeline.h"
#include "engine/framework/GameCore.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/RenderTargets.h"

namespace {

// The window's client size, which the overlay takes.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
// R8G8B8A8 texels as read back: the probe's two answers and the clear colour.
constexpr uint32_t kMapped = 0xFF00FF00u;
constexpr uint32_t kCleared = 0u;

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
        const uint32_t parity = Parity();
        m_UiCalls.push_back({recorder.GetName(), RenderTargets::UiOverlay.GetUsageState(),
                             recorder.PendingBarrierCount()});
        if (m_Probe == nullptr)
            return;
        const uint32_t constants[3] = {BitsOf(float(kWidth)), BitsOf(float(kHeight)), parity};
        recorder.SetRootSignature(*m_ProbeRoot);
        recorder.SetPipelineState(*m_Probe);
        recorder.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        recorder.SetRootConstants(0, 3, constants);
        recorder.Draw(3);
    }

    // The half of the pixels that the next frame's probe draws.
    uint32_t Parity() const { return uint32_t(m_UiCalls.size() & 1); }

    const ShaderRootSignature* m_ProbeRoot = nullptr;
    const GraphicsPipeline* m_Probe = nullptr;

    std::vector<int> m_UpdateParts;
    std::vector<UiCall> m_UiCalls;
    std::vector<int> m_ScenePaths;
};

// A window of the engine's procedure in a class of its own, at the test size,
// which the graphics take as the display size; the native size is 1280 x 720.
HWND OpenWindow(const wchar_t* className)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = GameCore::WndProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
    Graphics::DisplayWidth = kWidth;
    Graphics::DisplayHeight = kHeight;
    Graphics::NativeResolutionSetting = 0;
    return CreateWindowExW(0, className, L"", WS_MAXIMIZEBOX, 0, 0, kWidth, kHeight, 0, nullptr,
                           windowClass.hInstance, nullptr);
}

// Graphics::Initialize without its adapter line on the test's output.
void StartGraphics()
{
    testing::internal::CaptureStdout();
    Graphics::Initialize();
    testing::internal::GetCapturedStdout();
}

TEST(RunFrameOnDevice, EveryFramePlaysTheTimelineDrawsTheOverlayAndPresentsUntilTheEndQuits)
{
    const uint32_t messagesBefore = platform::VulkanValidationMessageCount();

    GameCore::MainWindow = OpenWindow(L"RunFrameTest");
    ASSERT_NE(GameCore::MainWindow, 0);
    StartGraphics();

    ShaderRootSignature probeRoot;
    probeRoot.Reset(1);
    probeRoot[0].MakeConstants(0, 3, D3D12_SHADER_VISIBILITY_PIXEL);
    ASSERT_TRUE(probeRoot.Finalize(L"Overlay Probe"));
    GraphicsPipeline probe;
    probe.SetRootSignature(probeRoot);
    probe.SetRasterizerState(CommonStates::TwoSidedRaster);
    probe.SetBlendState(CommonStates::OpaqueBlend);
    probe.SetDepthStencilState(CommonStates::DepthDisabled);
    probe.SetSampleMask(0xFFFFFFFFu);
    probe.SetInputLayout(0, nullptr);
    probe.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    probe.SetVertexShader(g_pOverlayProbeVS, sizeof(g_pOverlayProbeVS));
    probe.SetPixelShader(g_pOverlayProbePS, sizeof(g_pOverlayProbePS));
    probe.SetRenderTargetFormat(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN);
    ASSERT_TRUE(probe.Finalize());

    DemoTimeline::Initialize();
    GameCore::PartStepTimeMs = 0.0f;
    RecordingApp app;
    app.m_ProbeRoot = &probeRoot;
    app.m_Probe = &probe;
    // One frame, then the overlay it left: the probe's half mapped, the rest cleared.
    auto runFrame = [&app] {
        const uint32_t parity = app.Parity();
        const bool goesOn = GameCore::RunFrame(app);
        std::vector<uint32_t> texels(size_t(kWidth) * kHeight);
        const std::vector<uint8_t> bytes = gputest::ReadBackTexture(RenderTargets::UiOverlay, 4);
        EXPECT_EQ(bytes.size(), texels.size() * 4) << "the overlay is the window's size";
        std::memcpy(texels.data(), bytes.data(), std::min(bytes.size(), texels.size() * 4));
        int wrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t want = ((x + y + parity) & 1) ? kMapped : kCleared;
                const uint32_t got = texels[y * kWidth + x];
                if (got != want && wrong++ < 4)
                    ADD_FAILURE() << "frame " << app.m_UiCalls.size() << ", pixel " << x << "," << y << ": "
                                  << std::hex << got << " instead of " << want;
            }
        return goesOn;
    };
    constexpr int kPartOneFrames = 3;
    for (int frame = 0; frame < kPartOneFrames; ++frame)
        EXPECT_TRUE(runFrame());
    MSG msg = {};
    EXPECT_FALSE(PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));

    // The last part with exactly its 20 s behind it: it plays one more frame,
    // and the frame after that is the end.
    DemoTimeline::CurrentPart = 5;
    DemoTimeline::CurrentStep = 0;
    DemoTimeline::CurrentShot = 0;
    GameCore::PartStepTimeMs = 20000.0f;
    EXPECT_TRUE(runFrame());
    EXPECT_FALSE(PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_TRUE(runFrame());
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
    EXPECT_EQ(RenderTargets::UiOverlay.GetWidth(), kWidth);
    EXPECT_EQ(RenderTargets::UiOverlay.GetHeight(), kHeight);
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

// A start after a shutdown is a first start again: the frame count, frame
// time, back buffer and HDR choice of the earlier run are gone, and the
// render targets the shutdown released are built again although the native
// size has not changed.
TEST(RunFrameOnDevice, AStartAfterAShutdownBeginsFromNoFrameAndBuildsTheTargetsAgain)
{
    const uint32_t messagesBefore = platform::VulkanValidationMessageCount();

    GameCore::MainWindow = OpenWindow(L"RestartTest");
    ASSERT_NE(GameCore::MainWindow, 0);
    DemoTimeline::Initialize();
    GameCore::PartStepTimeMs = 0.0f;
    RecordingApp app;

    StartGraphics();
    constexpr int kFirstRunFrames = 2;
    for (int frame = 0; frame < kFirstRunFrames; ++frame)
        EXPECT_TRUE(GameCore::RunFrame(app));
    ASSERT_EQ(Graphics::GetFrameCount(), static_cast<uint64_t>(kFirstRunFrames));
    ASSERT_EQ(Graphics::CurrentBackBuffer, static_cast<uint32_t>(kFirstRunFrames));
    ASSERT_GT(Graphics::GetFrameTime(), 0.0f);
    // As a run on an HDR output leaves it; this window's output is SDR.
    Graphics::HdrOutputEnabled = true;
    Graphics::PrepareShutdown();
    Graphics::Shutdown();
    ASSERT_EQ(RenderTargets::MainColorBuffer.GetResource(), nullptr);

    StartGraphics();
    EXPECT_EQ(Graphics::GetFrameCount(), 0u);
    EXPECT_EQ(Graphics::GetFrameTime(), 0.0f);
    EXPECT_EQ(Graphics::LastPresentTick, 0);
    EXPECT_EQ(Graphics::CurrentBackBuffer, 0u);
    EXPECT_FALSE(Graphics::HdrOutputEnabled);
    // Setting 0 is 1280 x 720.
    EXPECT_EQ(Graphics::NativeWidth, 1280u);
    EXPECT_EQ(Graphics::NativeHeight, 720u);
    ASSERT_NE(RenderTargets::MainColorBuffer.GetResource(), nullptr) << "the render targets were not built again";
    EXPECT_EQ(RenderTargets::MainColorBuffer.GetWidth(), 1280u);
    EXPECT_EQ(RenderTargets::MainColorBuffer.GetHeight(), 720u);
    ASSERT_NE(RenderTargets::UiOverlay.GetResource(), nullptr);
    EXPECT_EQ(RenderTargets::UiOverlay.GetWidth(), kWidth);

    // The second run's frames count from the first again.
    EXPECT_TRUE(GameCore::RunFrame(app));
    EXPECT_EQ(Graphics::GetFrameCount(), 1u);
    EXPECT_EQ(Graphics::CurrentBackBuffer, 1u);
    EXPECT_EQ(app.m_UiCalls.size(), static_cast<size_t>(kFirstRunFrames + 1));

    Graphics::PrepareShutdown();
    Graphics::Shutdown();
    EXPECT_EQ(Graphics::Device, nullptr);
    DestroyWindow(GameCore::MainWindow);
    // The window's end posts a quit of its own; it is not the next test's.
    MSG msg = {};
    while (PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_EQ(platform::VulkanValidationMessageCount(), messagesBefore) << "validation messages";
}

} // namespace
