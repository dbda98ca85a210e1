/*
 * Runs the program from window creation to exit. Run registers the class, creates the window, then
 * brings up graphics, clock, input, tuning and the application in that order, starts looping
 * music, shows the window maximised and enters the loop; teardown runs the GPU preparation first,
 * then application cleanup, input and graphics. Each pass of the loop drains the message queue and
 * runs one frame: profiler, input and tuning updates, the demo timeline, the current part's scene,
 * post effects, the UI overlay and present. MainWindow and PartStepTimeMs are shared with other
 * modules, and Input binds its devices to MainWindow.
 */
#include "engine/framework/GameCore.h"

#include <fmod.hpp>
#include <roapi.h>

#include "demo/DemoTimeline.h"
#include "effects/PostEffects.h"
#include "engine/framework/Console.h"
#include "engine/framework/EngineTuning.h"
#include "engine/framework/Input.h"
#include "engine/framework/Profiler.h"
#include "engine/framework/SystemClock.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace GameCore {
// The music's system, never released; kept where the process can still
// reach it at exit.
FMOD::System* MusicSystem = nullptr;
} // namespace GameCore

namespace {

// Window style 0x10000: the maximise box only; not visible until shown.
constexpr DWORD kWindowStyle = WS_MAXIMIZEBOX;

constexpr unsigned int kFmodHeaderVersion = 0x20209;
constexpr int kFmodChannelCount = 100;
const char* const kMusicFile = "drovenstepz.mp3";

constexpr DWORD kStartupPauseMs = 1000;
constexpr WPARAM kDigitThreeKey = 0x33;

void RegisterWindowClass(HINSTANCE instance, const wchar_t* className)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = GameCore::WndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    windowClass.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
    RegisterClassExW(&windowClass);
}

HWND CreateMainWindow(HINSTANCE instance, const wchar_t* className)
{
    // AdjustWindowRect grows the display-sized client rectangle by a frame and a menu allowance
    // (style 0, menu TRUE), so the width and height passed below are outer sizes.
    RECT rect = {0, 0, static_cast<LONG>(Graphics::DisplayWidth), static_cast<LONG>(Graphics::DisplayHeight)};
    AdjustWindowRect(&rect, 0, TRUE);
    return CreateWindowExW(0, className, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                           rect.bottom - rect.top, 0, nullptr, instance, nullptr);
}

// The music loops until the process ends: nothing releases it.
void StartMusic()
{
    FMOD_SYSTEM* rawSystem = nullptr;
    FMOD_System_Create(&rawSystem, kFmodHeaderVersion);
    FMOD::System* system = reinterpret_cast<FMOD::System*>(rawSystem);
    // The system is stored before init so it stays reachable even if a later call on it fails.
    GameCore::MusicSystem = system;
    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = nullptr;
    system->init(kFmodChannelCount, FMOD_INIT_NORMAL, nullptr);
    // The stream is opened with looping, and the same mode is set again on the sound before play.
    system->createStream(kMusicFile, FMOD_LOOP_NORMAL, nullptr, &sound);
    sound->setMode(FMOD_LOOP_NORMAL);
    system->playSound(sound, nullptr, false, &channel);
}

// The keys reach only the default window procedure.
void PostStartupKeys()
{
    // The sequence is Alt down (lParam 1), '3' down, '3' up, Alt up; it is posted after the window
    // is shown so the first message pump delivers it.
    PostMessageW(GameCore::MainWindow, WM_SYSKEYDOWN, VK_MENU, 1);
    PostMessageW(GameCore::MainWindow, WM_KEYDOWN, kDigitThreeKey, 0);
    PostMessageW(GameCore::MainWindow, WM_KEYUP, kDigitThreeKey, 0);
    PostMessageW(GameCore::MainWindow, WM_SYSKEYUP, VK_MENU, 0);
}

void RunMessageLoop(GameCore::IGameApp& app)
{
    for (;;) {
        MSG msg = {};
        // Every pending message is drained before a frame runs; msg keeps the last one removed, or
        // stays zeroed when nothing was pending, in which case a frame simply runs.
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // When the drain ended on WM_QUIT the loop stops without running another frame.
        if (msg.message == WM_QUIT)
            return;
        if (!GameCore::RunFrame(app))
            return;
    }
}

void DispatchRenderPath(GameCore::IGameApp& app, int part)
{
    // Part 4 and any other unlisted value draw no scene, though post effects, UI and present still
    // run that frame.
    switch (part) {
    case 1:
        app.RenderScene(1);
        break;
    case 2:
        app.RenderScenePart2(2);
        break;
    case 3:
        app.RenderScenePart3(3);
        break;
    case 5:
        app.RenderScenePart5(5);
        break;
    case DemoTimeline::EndPart:
        // The loop ends at the next message pump, after this frame's present.
        PostQuitMessage(0);
        break;
    default:
        break;
    }
}

// The overlay is cleared every frame and handed to the application to draw on.
void RenderUserInterface(GameCore::IGameApp& app)
{
    ColorBuffer& overlay = RenderTargets::UiOverlay;

    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Render UI");
    // The overlay must be a render target before it is cleared and bound.
    recorder.Transition(overlay, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
    recorder.ClearColor(overlay);
    const D3D12_CPU_DESCRIPTOR_HANDLE overlayView = overlay.GetRtv();
    recorder.SetRenderTargets(1, &overlayView);
    // The viewport and scissor cover the whole overlay, whatever the window size.
    recorder.SetViewportAndScissor(0, 0, overlay.GetWidth(), overlay.GetHeight());
    app.RenderUI(recorder);
    recorder.Finish();
}

} // namespace

namespace GameCore {

HWND MainWindow = 0;
float PartStepTimeMs = 0.0f;

bool IGameApp::IsDone()
{
    // Only the press edge counts, so Escape ends the loop on the first frame it goes down.
    return Input::WasJustPressed(Input::KeyEscape);
}

void Run(IGameApp& app, const wchar_t* className)
{
    // RoInitialize can fail; its result is kept so RoUninitialize is paired only with a successful
    // call, on both the normal and the exception path.
    const HRESULT roInit = RoInitialize(RO_INIT_MULTITHREADED);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass(instance, className);
    MainWindow = CreateMainWindow(instance, className);
    // Without a window neither the swap chain nor the input devices can be
    // made; stop with the reason rather than fail later without one.
    if (MainWindow == 0)
        ExitOnFatalError("the main window could not be created");

    try {
        Graphics::Initialize();
        SystemClock::Initialize();
        // Input::Initialize also fills the demo timeline table, so DemoTimeline is usable only
        // from here on; app.Startup comes last so it sees every service up.
        Input::Initialize();
        EngineTuning::Initialize();
        app.Startup();

        StartMusic();
        ShowWindow(MainWindow, SW_SHOWMAXIMIZED);
        // A one-second pause after showing the window, before the start-up keys are posted.
        Sleep(kStartupPauseMs);
        PostStartupKeys();

        RunMessageLoop(app);

        // PrepareShutdown comes before app.Cleanup so the application frees its resources with the
        // device still alive and the GPU idle.
        Graphics::PrepareShutdown();
        app.Cleanup();
        Input::Shutdown();
        Graphics::Shutdown();
    } catch (...) {
        if (SUCCEEDED(roInit))
            RoUninitialize();
        // Only the runtime is uninitialised on this path; the exception then propagates to the
        // caller.
        throw;
    }

    if (SUCCEEDED(roInit))
        RoUninitialize();
}

bool RunFrame(IGameApp& app)
{
    Profiler::Update();
    // deltaT is in seconds: it is scaled by 1000 below to accumulate milliseconds.
    const float deltaT = Graphics::GetFrameTime();

    Input::Update(deltaT);
    EngineTuning::Update(deltaT);

    // The timeline sees the time accumulated up to the previous frame.
    DemoTimeline::Update(PartStepTimeMs);
    app.Update(deltaT, DemoTimeline::GetCurrentPart());
    // At 60 frames per second deltaT is about 0.0167, adding about 16.7 ms per frame.
    PartStepTimeMs += deltaT * 1000.0f;

    DispatchRenderPath(app, DemoTimeline::GetCurrentPart());
    PostEffects::Render();
    RenderUserInterface(app);

    Graphics::Present();

    // False ends the loop in RunMessageLoop.
    return !app.IsDone();
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // WM_SIZE packs the new client width in the low word of lParam and the height in the high
        // word.
        Graphics::Resize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_DESTROY:
        // Destroying the window posts WM_QUIT, which ends the loop at the next drain.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
}

} // namespace GameCore
