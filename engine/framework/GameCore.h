// The frame of the program: window, start-up and shutdown order of every
// engine service, the background music, the message loop and one frame.
#pragma once

#include <windows.h>

class GraphicsRecorder;

namespace GameCore {

// An application run by the loop. The virtual operations keep this order;
// the destructor comes last so that it does not shift them.
class IGameApp {
public:
    // Once, after every engine service is up.
    virtual void Startup() = 0;
    // Once, after the loop, while the device exists and the GPU is idle.
    virtual void Cleanup() = 0;
    // True ends the loop; Escape just pressed.
    virtual bool IsDone();
    virtual void Update(float deltaT, int part) = 0;
    virtual void RenderScene(int part) = 0;
    virtual void RenderScenePart2(int part) = 0;
    virtual void RenderScenePart3(int part) = 0;
    virtual void RenderScenePart5(int part) = 0;
    // Draws into the bound UI overlay.
    virtual void RenderUI(GraphicsRecorder&) {}

    virtual ~IGameApp() = default;
};

// Null until Run creates the window.
extern HWND MainWindow;

// Milliseconds spent in the current timeline step.
extern float PartStepTimeMs;

void Run(IGameApp& app, const wchar_t* className);
bool RunFrame(IGameApp& app);
LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace GameCore
