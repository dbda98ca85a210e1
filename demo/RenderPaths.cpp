// The four render paths: one recorder "Scene Render" per frame that leaves
// the lit scene in "Main Color Buffer". They share one order of passes and
// differ in the lists they draw, the effects they run and the sun colours.
#include <cstdint>

#include "demo/Corvadel.h"
#include "demo/LightManager.h"
#include "demo/Scene.h"
#include "demo/SceneShaders.h"
#include "demo/SkyPass.h"
#include "effects/DepthOfField.h"
#include "effects/MotionBlur.h"
#include "effects/ParticleEffects.h"
#include "effects/PostEffects.h"
#include "effects/SSAO.h"
#include "effects/TemporalAA.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

using namespace DirectX;

namespace {

// The render clock runs a little faster than the frame time.
constexpr float kRenderClockRate = 1.1f;

// The sun's shadow box is centred below the scenes.
const XMVECTORF32 kSunShadowCentre = {{{0.0f, -500.0f, 0.0f, 0.0f}}};
constexpr uint32_t kSunShadowDepthBits = 16;

// RenderLightShadows stops once this many light shadows are done, one per call.
constexpr uint32_t kLightShadowCount = LightManager::kMaxLights;

// Whether the part's closing effects read this frame's linear depth: camera
// velocity and temporal AA in parts 1 and 2, depth of field in part 3.
bool ReadsLinearDepth(int part) { return part == 1 || part == 2 || (part == 3 && DepthOfField::Enable); }

} // namespace

// Each entry point ignores its int argument and runs the shared path with its part number; there
// is no part 4.
void Corvadel::RenderScene(int) { RenderPart(1); }
void Corvadel::RenderScenePart2(int) { RenderPart(2); }
void Corvadel::RenderScenePart3(int) { RenderPart(3); }
void Corvadel::RenderScenePart5(int) { RenderPart(5); }

// Order matters: the depth pre-pass must precede SSAO, which reads that depth; SSAO must precede
// the colour stage, which samples its result; the sky and the closing effects run last on the lit
// image.
void Corvadel::RenderPart(int part)
{
    // The tile-count view turns HDR off while it shows and back on after.
    bool hdrEnable = PostEffects::HdrEnable;
    // Whatever Update leaves in the local copy becomes the global flag; an unchanged copy writes
    // the same value back.
    m_TileCountHdr.Update(ShowWaveTileCounts, hdrEnable);
    PostEffects::HdrEnable = hdrEnable;

    // All passes below record into this one recorder until Finish at the end.
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Scene Render");

    // Only parts 1 and 2 advance particles, on the recorder's compute side, by the frame time.
    if (part == 1 || part == 2)
        ParticleEffects::Update(recorder.GetComputeRecorder(), Graphics::GetFrameTime());

    // Light constants are rebuilt every frame. Part 3 also forces Forward+ lighting, which
    // RenderColor reads to choose its route; nothing in this file sets it back after part 3.
    m_LightConstant = BuildLightConstant(part == 3);
    if (part == 3)
        LightingModel = kLightingForwardPlus;

    // Bound before any pass below sets root arguments.
    BindRootSignature(recorder);
    UploadWorldConstants(recorder);

    // Part 5 renders no light shadows; the other parts add at most one per frame.
    if (part != 5)
        RenderLightShadows(recorder);

    // With the 1.1 rate, a frame time of 0.016 advances the clock by 0.0176.
    m_RenderClock += Graphics::GetFrameTime() * kRenderClockRate;

    const PerspectiveCamera& camera = ActiveScene->GetCamera();
    // Taken once, so the depth pre-pass and the colour pass draw with the same matrix.
    const XMMATRIX viewProjection = camera.GetViewProjMatrix();

    DepthBuffer& depth = RenderTargets::SceneDepthBuffer;
    recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_WRITE, true);
    recorder.ClearDepth(depth);
    recorder.SetPipelineState(m_DepthPipeline);
    // Depth-only pass: no colour target, only the depth view.
    recorder.SetRenderTargets(0, nullptr, depth.GetDsv());
    recorder.SetViewportAndScissor(m_MainViewport, m_MainScissor);
    DrawPrePass(recorder, part, viewProjection);

    // For part 3 the flag follows DepthOfField::Enable as it is at this moment.
    SSAO::Render(recorder, camera, ReadsLinearDepth(part));

    // The debug view shows the occlusion in place of the lit scene.
    if (!SSAO::DebugDraw) {
        // Bound again after SSAO has recorded into the same recorder, before the sun shadow draws.
        BindRootSignature(recorder);
        // Drawn after the pre-pass and before the colour stage, so the map is ready when the lit
        // draws sample it.
        RenderSunShadow(recorder, part);
        if (SSAO::AsyncCompute) {
            // The colour stage reads "SSAO Full Res" from the compute queue.
            // The flush starts a new command list, which keeps no root
            // arguments: the frame's world constants are bound again.
            recorder.Flush();
            BindRootSignature(recorder);
            recorder.SetConstantBuffer(SceneShaders::kWorldConstants, &m_WorldConstant, sizeof(m_WorldConstant));
            // A GPU-side wait placed after the flush, so only work recorded from here on waits for
            // the compute queue.
            Graphics::QueueManager.GetGraphicsQueue().WaitOnQueueGpu(Graphics::QueueManager.GetComputeQueue());
        }
        // RenderColor takes the deferred or forward route from LightingModel.
        RenderColor(recorder, part, viewProjection);
    }

    // The colour stage leaves both targets so; without it (the SSAO debug
    // view) the depth buffer would still be a shader resource.
    recorder.Transition(RenderTargets::MainColorBuffer, D3D12_RESOURCE_STATE_RENDER_TARGET);
    recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_READ);
    // The sky is drawn in every part, over the SSAO debug view too.
    SkyPass::Render(recorder, camera, m_WorldConstant);

    // Parts 1 and 2 end with camera velocity and a temporal AA resolve; part 3 with motion blur
    // and then depth of field or motion blur; part 5 runs no closing effect.
    if (part == 1 || part == 2) {
        MotionBlur::GenerateCameraVelocity(recorder, camera, true);
        TemporalAA::Resolve(recorder);
    } else if (part == 3) {
        MotionBlur::Render(recorder, RenderTargets::MotionVectorBuffer);
        if (DepthOfField::Enable)
            DepthOfField::Render(recorder, camera.GetNearClip(), camera.GetFarClip());
        else
            MotionBlur::Render(recorder, RenderTargets::MotionVectorBuffer);
    }

    recorder.Finish();
}

// Draws each part's depth lists with whatever pipeline the caller set: RenderPart sets the depth
// pipeline, while DrawForwardColor reuses this for the lit draws of parts 1, 3 and 5. Any other
// part number draws nothing.
void Corvadel::DrawPrePass(GraphicsRecorder& recorder, int part, FXMMATRIX viewProjection)
{
    switch (part) {
    case 1:
        // Part 1: its scene model, then monitors and tori, each placed by its instance record.
        DrawModelListFiltered(recorder, viewProjection, PassOpaque, ActiveScene->GetList(Scene::kScene1List));
        DrawInstancedList(recorder, viewProjection, PassOpaque, m_MonitorInstances,
                          ActiveScene->GetList(Scene::kMonitorList));
        DrawInstancedList(recorder, viewProjection, PassOpaque, m_TorusInstances, ActiveScene->GetList(Scene::kTorusList));
        break;
    case 2:
        // DrawModelList draws list 0 with every material; the filtered draw that follows takes the
        // same list, only its opaque materials.
        DrawModelList(recorder, viewProjection);
        DrawModelListFiltered(recorder, viewProjection, PassOpaque, ActiveScene->GetList(Scene::kPyramidList));
        // Draws as many minions as both the minion list and m_MinionInstances hold.
        DrawAnimatedList(recorder, viewProjection, PassOpaque);
        break;
    case 3:
        DrawModelListFiltered(recorder, viewProjection, PassOpaque, ActiveScene->GetList(Scene::kScene3List));
        DrawInstancedList(recorder, viewProjection, PassOpaque, m_TorusRowInstances,
                          ActiveScene->GetList(Scene::kTorusRowList));
        break;
    case 5:
        DrawModelListFiltered(recorder, viewProjection, PassOpaque, ActiveScene->GetList(Scene::kFinaleList));
        break;
    default:
        break;
    }
}

// Each part draws its casters twice, first with the opaque shadow pipeline,
// then with the cut-out one; the mask is only heeded by part 5's list.
void Corvadel::DrawShadowCasters(GraphicsRecorder& recorder, int part, FXMMATRIX viewProjection, uint32_t passMask)
{
    switch (part) {
    case 1:
    case 2:
        DrawModelList(recorder, viewProjection);
        break;
    case 3:
        DrawModelListFiltered(recorder, viewProjection, PassOpaque, ActiveScene->GetList(Scene::kScene3List));
        DrawInstancedList(recorder, viewProjection, PassOpaque, m_TorusRowInstances,
                          ActiveScene->GetList(Scene::kTorusRowList));
        break;
    case 5:
        // Part 5's casters come from list 3 through the list-pass draw, not from the finale list
        // its pre-pass draws.
        DrawModelListPass(recorder, viewProjection, passMask);
        break;
    default:
        break;
    }
}

void Corvadel::RenderSunShadow(GraphicsRecorder& recorder, int part)
{
    ShadowBuffer& shadowMap = RenderTargets::ShadowMap;
    // ShadowDimX/Y/Z are read again every frame, so a change to them takes effect on the next
    // frame.
    const XMVECTOR extents = XMVectorSet(ShadowDimX, ShadowDimY, ShadowDimZ, 0.0f);
    // Rebuilt every frame from the current sun direction, so the shadow box follows the sun.
    m_SunShadow.Update(XMVectorNegate(GetSunDirection()), kSunShadowCentre, extents, shadowMap.GetWidth(),
                       shadowMap.GetHeight(), kSunShadowDepthBits);
    const XMMATRIX viewProjection = m_SunShadow.GetViewProjMatrix();

    // Both pipelines draw into the same map between Begin and End.
    shadowMap.BeginShadowPass(recorder);
    recorder.SetPipelineState(m_ShadowPipeline);
    DrawShadowCasters(recorder, part, viewProjection, PassOpaque);
    recorder.SetPipelineState(m_CutoutShadowPipeline);
    DrawShadowCasters(recorder, part, viewProjection, PassCutout);
    shadowMap.EndShadowPass(recorder);
}

// Binds what both lighting routes read (the SSAO result, the lighting descriptor table and the
// light constants), then goes deferred or forward; the forward route leaves colour as a render
// target and depth read-only.
void Corvadel::RenderColor(GraphicsRecorder& recorder, int part, FXMMATRIX viewProjection)
{
    // SSAO's full-resolution result becomes a pixel-shader resource before any lit draw samples
    // it.
    recorder.Transition(RenderTargets::SsaoFullRes, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    recorder.StageDescriptors(SceneShaders::kLightingTable, 0, SceneShaders::kLightingTableSize, m_LightingSrvs);
    recorder.SetConstantBuffer(SceneShaders::kLightConstants, &m_LightConstant, sizeof(m_LightConstant));

    // The deferred route draws list 0 only, whatever the part.
    if (LightingModel == kLightingDeferred) {
        RenderDeferred(recorder, viewProjection);
        return;
    }

    ColorBuffer& color = RenderTargets::MainColorBuffer;
    DepthBuffer& depth = RenderTargets::SceneDepthBuffer;
    // Colour is cleared here; the depth from the pre-pass is kept and not cleared.
    recorder.Transition(color, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
    recorder.ClearColor(color);

    const GraphicsPipeline* litPipeline = &m_ForwardPipeline;
    // Forward+ takes the tile-count pipeline while ShowWaveTileCounts is set, else the Forward+
    // one; any other model keeps plain Forward.
    if (LightingModel == kLightingForwardPlus)
        litPipeline = ShowWaveTileCounts ? &m_TileCountPipeline : &m_ForwardPlusPipeline;
    recorder.SetPipelineState(*litPipeline);

    // Depth is bound read-only: the colour draws test against the pre-pass depth without writing
    // it.
    recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_READ);
    const D3D12_CPU_DESCRIPTOR_HANDLE colorView = color.GetRtv();
    recorder.SetRenderTargets(1, &colorView, depth.GetDsvDepthReadOnly());
    recorder.SetViewportAndScissor(m_MainViewport, m_MainScissor);
    DrawForwardColor(recorder, part, viewProjection);
}

void Corvadel::DrawForwardColor(GraphicsRecorder& recorder, int part, FXMMATRIX viewProjection)
{
    switch (part) {
    case 1:
        // Part 1 redraws its pre-pass lists with the lit pipeline, then list 0 two-sided; the
        // tile-count view skips the two-sided step and so keeps its debug pipeline.
        DrawPrePass(recorder, 1, viewProjection);
        if (!ShowWaveTileCounts) {
            recorder.SetPipelineState(m_ForwardPlusTwoSidedPipeline);
            DrawModelList(recorder, viewProjection);
        }
        break;
    case 2:
        // Part 2 draws list 0 only in the two-sided step, which the tile-count view skips.
        DrawModelListFiltered(recorder, viewProjection, PassOpaque, ActiveScene->GetList(Scene::kPyramidList));
        DrawAnimatedList(recorder, viewProjection, PassOpaque);
        if (!ShowWaveTileCounts) {
            recorder.SetPipelineState(m_ForwardPlusTwoSidedPipeline);
            DrawModelList(recorder, viewProjection);
        }
        break;
    case 3:
        // Only the (empty) list 3 takes the chosen model; the hall itself is
        // always lit by the Forward shader.
        DrawModelListPass(recorder, viewProjection, PassOpaque);
        recorder.SetPipelineState(m_ForwardPipeline);
        DrawPrePass(recorder, 3, viewProjection);
        break;
    case 5:
        // Part 5 redraws its finale list with the pipeline RenderColor chose.
        DrawPrePass(recorder, 5, viewProjection);
        break;
    default:
        break;
    }
}

// Two steps: list 0 into three G-buffer targets, then one full-screen draw that lights the main
// colour buffer from them and depth; depth ends as DEPTH_READ, as the forward route leaves it.
void Corvadel::RenderDeferred(GraphicsRecorder& recorder, FXMMATRIX viewProjection)
{
    ColorBuffer* const gbuffer[3] = {&RenderTargets::GbufferColor, &RenderTargets::GbufferNormal,
                                     &RenderTargets::GbufferMaterial};
    DepthBuffer& depth = RenderTargets::SceneDepthBuffer;
    ColorBuffer& color = RenderTargets::MainColorBuffer;

    for (ColorBuffer* target : gbuffer)
        recorder.Transition(*target, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
    // Depth stays read-only: the G-buffer pass tests against the pre-pass depth without writing.
    recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_READ, true);
    for (ColorBuffer* target : gbuffer)
        recorder.ClearColor(*target);

    recorder.SetPipelineState(m_GBufferPipeline);
    const D3D12_CPU_DESCRIPTOR_HANDLE gbufferViews[3] = {gbuffer[0]->GetRtv(), gbuffer[1]->GetRtv(),
                                                         gbuffer[2]->GetRtv()};
    recorder.SetRenderTargets(3, gbufferViews, depth.GetDsvDepthReadOnly());
    recorder.SetViewportAndScissor(m_MainViewport, m_MainScissor);
    // Only list 0 is written to the G-buffer, whatever the part.
    DrawModelList(recorder, viewProjection);

    for (ColorBuffer* target : gbuffer)
        recorder.Transition(*target, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    recorder.Transition(depth, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // Four views in table order (colour, normal, material, depth) for the lighting draw to read
    // from kGBufferTable.
    const D3D12_CPU_DESCRIPTOR_HANDLE gbufferSrvs[SceneShaders::kGBufferTableSize] = {
        gbuffer[0]->GetSrv(), gbuffer[1]->GetSrv(), gbuffer[2]->GetSrv(), depth.GetDepthSrv()};
    recorder.StageDescriptors(SceneShaders::kGBufferTable, 0, SceneShaders::kGBufferTableSize, gbufferSrvs);

    recorder.Transition(color, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
    recorder.ClearColor(color);
    recorder.SetPipelineState(m_DeferredLightingPipeline);
    const D3D12_CPU_DESCRIPTOR_HANDLE colorView = color.GetRtv();
    // Only colour is bound, no depth view, so the full-screen draw is not depth tested.
    recorder.SetRenderTargets(1, &colorView);
    recorder.SetViewportAndScissor(m_MainViewport, m_MainScissor);
    recorder.Draw(SceneShaders::kFullScreenVertexCount);

    // Back to DEPTH_READ so the sky pass finds depth as the forward route leaves it.
    recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_READ);
}

// Renders one light's shadow per call into a temporary map and copies it into slice
// m_LightShadowsDone of the shadow array; with four lights, the first four calls fill slices 0 to
// 3 and every later call returns at once, so these shadows are not redrawn.
void Corvadel::RenderLightShadows(GraphicsRecorder& recorder)
{
    if (m_LightShadowsDone >= kLightShadowCount)
        return;
    LightManager& lights = ActiveScene->GetLightManager();
    ShadowBuffer& target = lights.GetLightShadowTempBuffer();
    ColorBuffer& shadowArray = lights.GetLightShadowArray();
    const XMMATRIX viewProjection = lights.GetShadowMatrix(m_LightShadowsDone);

    target.BeginShadowPass(recorder);
    recorder.SetPipelineState(m_ShadowPipeline);
    // The casters are list 0, drawn with both pipelines, whatever the part.
    DrawModelList(recorder, viewProjection);
    recorder.SetPipelineState(m_CutoutShadowPipeline);
    DrawModelList(recorder, viewProjection);
    target.EndShadowPass(recorder);

    // The temporary map is read by the copy and the array is written by it, so each moves to its
    // copy state first; the array returns to pixel-shader use afterwards.
    recorder.Transition(target, D3D12_RESOURCE_STATE_GENERIC_READ);
    recorder.Transition(shadowArray, D3D12_RESOURCE_STATE_COPY_DEST);
    recorder.CopySubresource(shadowArray, m_LightShadowsDone, target, 0);
    recorder.Transition(shadowArray, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // Advanced last, so the shadow matrix and the array slice above used the same index.
    ++m_LightShadowsDone;
}
