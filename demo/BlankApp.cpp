#include "demo/BlankApp.h"

#include "engine/graphics/CommandRecorder.h"
#include "engine/resources/RenderTargets.h"

namespace {

// Linear scene colour. The update runs every frame whatever the part, so the
// scene is drawn there and the render paths have nothing to add.
constexpr float kSceneColor[4] = {0.10f, 0.32f, 0.45f, 1.0f};

} // namespace

void BlankApp::Startup() {}
void BlankApp::Cleanup() {}

void BlankApp::Update(float, int)
{
    ColorBuffer& scene = RenderTargets::MainColorBuffer;
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Blank Scene");
    recorder.Transition(scene, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
    recorder.ClearColor(scene.GetRtv(), kSceneColor);
    recorder.Finish();
}

void BlankApp::RenderScene(int) {}
void BlankApp::RenderScenePart2(int) {}
void BlankApp::RenderScenePart3(int) {}
void BlankApp::RenderScenePart5(int) {}
