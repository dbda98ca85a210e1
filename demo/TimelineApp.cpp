/*
 * Drives the interim application. Startup sets the texture root, builds scene 0, prepares the sky
 * pass and creates the demo instances. Update moves the camera, sizes the viewport and scissor to
 * the main colour buffer, and advances the instances for the current part. Each of the four render
 * paths calls RenderSky, which records one recorder that clears colour and depth, moves depth into
 * the state the sky pass needs, and draws the sky. Cleanup shuts down the light manager and the
 * sky pass but leaves the scene allocated.
 */
#include "demo/TimelineApp.h"

#include <windows.h>

#include "demo/BuildConfig.h"
#include "demo/FrameConstants.h"
#include "demo/LightManager.h"
#include "demo/Scene.h"
#include "demo/SkyPass.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/resources/RenderTargets.h"
#include "engine/resources/TextureManager.h"

using namespace DirectX;

namespace {

// The frame's world block as the scene shaders will read it. No sun shadow
// exists yet, so its matrix stays zero.
WorldConstant MakeWorldConstant(const Scene& scene, const D3D12_VIEWPORT& viewport)
{
    const PerspectiveCamera& camera = scene.GetCamera();
    WorldConstant world = {};
    XMStoreFloat4x4(&world.g_projection_to_camera, XMMatrixInverse(nullptr, camera.GetProjMatrix()));
    XMStoreFloat4x4(&world.g_camera_to_world, XMMatrixInverse(nullptr, camera.GetViewMatrix()));
    XMStoreFloat4x4(&world.g_projection_to_world, XMMatrixInverse(nullptr, camera.GetViewProjMatrix()));
    // The reciprocal of the size: 1920x1080 gives 1/1920 and 1/1080, and z and w stay zero.
    world.g_inv_viewport = {1.0f / viewport.Width, 1.0f / viewport.Height, 0.0f, 0.0f};
    XMStoreFloat3(&world.g_viewer_pos, camera.GetPosition());
    world.g_scene_lengh = scene.GetSceneLength();
    return world;
}

} // namespace

void TimelineApp::Startup()
{
    TextureManager::Initialize(L"Textures/");
    m_Scene = new Scene();
    m_Scene->Build(0);
    SkyPass::Initialize();

    // Seeded from the clock just before the instances are created, so each run starts from a
    // different seed.
    srand(static_cast<unsigned>(_time64(nullptr)));
    CreateDemoInstances(InstanceCount, m_MinionInstances, m_MonitorInstances, m_TorusInstances, m_TorusRowInstances);
}

void TimelineApp::Cleanup()
{
    m_Scene->GetLightManager().Shutdown();
    SkyPass::Shutdown();
}

void TimelineApp::Update(float deltaT, int part)
{
    m_Scene->UpdateCamera(deltaT);

    const ColorBuffer& target = RenderTargets::MainColorBuffer;
    // Recomputed on every update from the buffer's current size, covering it fully with depth 0 to
    // 1.
    m_MainViewport = {0.0f, 0.0f, static_cast<float>(target.GetWidth()), static_cast<float>(target.GetHeight()),
                      0.0f, 1.0f};
    m_MainScissor = {0, 0, static_cast<LONG>(target.GetWidth()), static_cast<LONG>(target.GetHeight())};

    AdvanceDemoInstances(part, m_MinionInstances, m_MonitorInstances, m_TorusInstances, m_TorusRowInstances);
}

void TimelineApp::RenderScene(int) { RenderSky(); }
void TimelineApp::RenderScenePart2(int) { RenderSky(); }
void TimelineApp::RenderScenePart3(int) { RenderSky(); }
void TimelineApp::RenderScenePart5(int) { RenderSky(); }

void TimelineApp::RenderSky()
{
    ColorBuffer& color = RenderTargets::MainColorBuffer;
    DepthBuffer& depth = RenderTargets::SceneDepthBuffer;

    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Scene Render");
    recorder.Transition(color, D3D12_RESOURCE_STATE_RENDER_TARGET);
    recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_WRITE, true);
    recorder.ClearColor(color);
    // Reversed depth: 0 is the far plane, where the sky is drawn.
    recorder.ClearDepth(depth);
    // The sky pass draws with the read-only depth view, so after the clear, depth moves to the
    // read state the pass's header requires.
    recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_READ, true);
    recorder.SetViewportAndScissor(m_MainViewport, m_MainScissor);

    SkyPass::Render(recorder, m_Scene->GetCamera(), MakeWorldConstant(*m_Scene, m_MainViewport));
    recorder.Finish();
}
