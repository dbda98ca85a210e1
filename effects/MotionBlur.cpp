/*
 * Records the camera-velocity and motion-blur passes on one root signature: four root constants at
 * b0, a constant buffer at b1, and eight-entry UAV and SRV tables, with one static sampler.
 * Initialize builds every pipeline once, and the final blur is built either as a compute pipeline
 * that writes colour in place or as a full-screen graphics draw, chosen by
 * Graphics::TypedUavLoadR11G11B10. GenerateCameraVelocity writes "Motion Vectors" from depth and a
 * reprojection matrix. Render first fills the prep buffer from colour and velocity, then blurs
 * colour from velocity and prep.
 */
#include "effects/MotionBlur.h"

#include <cstdint>

#include "CompiledShaders/CameraVelocityCS.h"
#include "CompiledShaders/MotionBlurFinalPassCS.h"
#include "CompiledShaders/MotionBlurFinalPassPS.h"
#include "CompiledShaders/MotionBlurPrePassCS.h"
#include "CompiledShaders/MotionBlurPrePassLinearZCS.h"
#include "CompiledShaders/MotionBlurPrepCS.h"
#include "CompiledShaders/ScreenQuadVS.h"
#include "effects/EffectPipelines.h"
#include "effects/TemporalAA.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/Camera.h"
#include "engine/resources/RenderTargets.h"

using namespace DirectX;

namespace MotionBlur {

BoolVar Enable("Graphics/Motion Blur/Enable", false);

namespace {

enum RootParameter : UINT {
    kRootConstants = 0,  // b0
    kConstantBuffer = 1, // b1
    kUavTable = 2,       // u0-u7
    kSrvTable = 3        // t0-t7
};
constexpr UINT kRootConstantCount = 4;
constexpr UINT kTableSize = 8;
constexpr UINT kFullScreenVertexCount = 3;

ShaderRootSignature RootSig;
// Indexed by whether the depth source is linear depth.
ComputePipeline CameraVelocityPipeline[2];
ComputePipeline PrepPipeline;
ComputePipeline FinalPassPipeline;
GraphicsPipeline FinalPassGraphicsPipeline;
ComputePipeline PrePassPipeline[2];

// Rounds up to whole groups of 8 threads, so no edge pixel is left out: 1920 gives 240 and 1081
// gives 136.
UINT GroupsOf8(uint32_t size) { return (size + 7) >> 3; }

// CurToPrevXForm: the shader's (d x, d y, 1, d) back to clip space, the
// camera's reprojection, then clip space to pixels.
XMMATRIX CurrentToPreviousTransform(FXMMATRIX reprojection, float width, float height, float nearClip,
                                    float farClip, bool useLinearDepth)
{
    // In the linear case c is always -k, so a vector (d x, d y, 1, d) gets clip z = k·(1 - d).
    // With near 1 and far 3, k = 0.5 and c = -0.5. Otherwise z is always 1 and only w carries d.
    const float k = useLinearDepth ? nearClip / (farClip - nearClip) : 1.0f;
    const float c = useLinearDepth ? nearClip / (nearClip - farClip) : 0.0f;
    // With w = 1, x from 0 to width maps to -1 to +1, and y is flipped: y = 0 gives +1 and y =
    // height gives -1. toPixels below undoes exactly this in x and y.
    const XMMATRIX toClip(XMVectorSet(2.0f / width, 0.0f, 0.0f, 0.0f), XMVectorSet(0.0f, -2.0f / height, 0.0f, 0.0f),
                          XMVectorSet(0.0f, 0.0f, k, 0.0f), XMVectorSet(-1.0f, 1.0f, c, 1.0f));
    const XMMATRIX toPixels(XMVectorSet(width * 0.5f, 0.0f, 0.0f, 0.0f), XMVectorSet(0.0f, -height * 0.5f, 0.0f, 0.0f),
                            XMVectorSet(0.0f, 0.0f, 1.0f, 0.0f), XMVectorSet(width * 0.5f, height * 0.5f, 0.0f, 1.0f));
    // DirectXMath multiplies row vectors from the left, so a point goes through toClip first, then
    // the reprojection, then toPixels.
    return XMMatrixMultiply(XMMatrixMultiply(toClip, reprojection), toPixels);
}

} // namespace

void Initialize()
{
    // Four root parameters in the order of RootParameter, plus one static sampler at s0.
    RootSig.Reset(4, 1);
    RootSig[kRootConstants].MakeConstants(0, kRootConstantCount);
    RootSig[kConstantBuffer].MakeConstantBuffer(1);
    RootSig[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, kTableSize);
    RootSig[kSrvTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, kTableSize);
    RootSig.AddStaticSampler(0, CommonStates::LinearBorderSampler);
    RootSig.Finalize(L"Motion Blur");

    // One pipeline object per depth source, both with the same shader.
    Effects::FinalizeCompute(CameraVelocityPipeline[0], RootSig, g_pCameraVelocityCS);
    // Index 1 is the one GenerateCameraVelocity picks when useLinearDepth is true.
    Effects::FinalizeCompute(CameraVelocityPipeline[1], RootSig, g_pCameraVelocityCS);
    Effects::FinalizeCompute(PrepPipeline, RootSig, g_pMotionBlurPrepCS);

    // Render reads the same flag again and must see the same value, because only the pipeline of
    // the branch taken here is finalized.
    if (Graphics::TypedUavLoadR11G11B10) {
        Effects::FinalizeCompute(FinalPassPipeline, RootSig, g_pMotionBlurFinalPassCS);
    } else {
        GraphicsPipeline& pipeline = FinalPassGraphicsPipeline;
        pipeline.SetRootSignature(RootSig);
        pipeline.SetRasterizerState(CommonStates::TwoSidedRaster);
        pipeline.SetBlendState(CommonStates::PremultipliedBlend);
        pipeline.SetDepthStencilState(CommonStates::DepthDisabled);
        pipeline.SetSampleMask(0xFFFFFFFF);
        pipeline.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
        pipeline.SetVertexShader(g_pScreenQuadVS, sizeof(g_pScreenQuadVS));
        pipeline.SetPixelShader(g_pMotionBlurFinalPassPS, sizeof(g_pMotionBlurFinalPassPS));
        // One render target in the HDR colour format and no depth target, which matches the single
        // RTV that Render binds.
        pipeline.SetRenderTargetFormat(RenderTargets::HdrColorFormat, DXGI_FORMAT_UNKNOWN);
        pipeline.Finalize();
    }

    Effects::FinalizeCompute(PrePassPipeline[0], RootSig, g_pMotionBlurPrePassCS);
    Effects::FinalizeCompute(PrePassPipeline[1], RootSig, g_pMotionBlurPrePassLinearZCS);
}

void Shutdown() {}

void GenerateCameraVelocity(CommandRecorder& recorder, const PerspectiveCamera& camera, bool useLinearDepth)
{
    // Takes the reprojection matrix and both clip planes from the camera, so callers without a
    // camera can use the other overload directly.
    GenerateCameraVelocity(recorder, camera.GetReprojectionMatrix(), camera.GetNearClip(), camera.GetFarClip(),
                           useLinearDepth);
}

void GenerateCameraVelocity(CommandRecorder& baseRecorder, FXMMATRIX reprojection, float nearClip, float farClip,
                            bool useLinearDepth)
{
    ComputeRecorder& recorder = baseRecorder.GetComputeRecorder();
    ColorBuffer& velocity = RenderTargets::MotionVectorBuffer;
    // The dispatch is sized from the main colour buffer, not from the velocity target, with one
    // thread per colour pixel.
    const uint32_t width = RenderTargets::MainColorBuffer.GetWidth();
    const uint32_t height = RenderTargets::MainColorBuffer.GetHeight();

    recorder.SetRootSignature(RootSig);

    XMFLOAT4X4 transform;
    XMStoreFloat4x4(&transform, CurrentToPreviousTransform(reprojection, static_cast<float>(width),
                                                           static_cast<float>(height), nearClip, farClip,
                                                           useLinearDepth));
    // The matrix is uploaded as the b1 constant buffer, in XMFLOAT4X4 row-major memory order.
    recorder.SetConstantBuffer(kConstantBuffer, &transform, sizeof(transform));

    recorder.Transition(velocity, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    D3D12_CPU_DESCRIPTOR_HANDLE depthView;
    if (useLinearDepth) {
        // The two linear-depth buffers alternate by frame parity; frame 7, for example, reads
        // LinearDepth[1].
        ColorBuffer& linearDepth = RenderTargets::LinearDepth[Graphics::GetFrameCount() & 1];
        recorder.Transition(linearDepth, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
        depthView = linearDepth.GetSrv();
    } else {
        recorder.Transition(RenderTargets::SceneDepthBuffer, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
        depthView = RenderTargets::SceneDepthBuffer.GetDepthSrv();
    }

    recorder.SetPipelineState(CameraVelocityPipeline[useLinearDepth ? 1 : 0]);
    recorder.StageDescriptors(kSrvTable, 0, 1, &depthView);
    const D3D12_CPU_DESCRIPTOR_HANDLE velocityView = velocity.GetUav();
    recorder.StageDescriptors(kUavTable, 0, 1, &velocityView);
    recorder.Dispatch(GroupsOf8(width), GroupsOf8(height));
}

// Returns before any state change when Enable is off, so the buffers keep the states they already
// had.
void Render(CommandRecorder& baseRecorder, ColorBuffer& velocityBuffer)
{
    if (!Enable)
        return;

    ComputeRecorder& recorder = baseRecorder.GetComputeRecorder();
    ColorBuffer& color = RenderTargets::MainColorBuffer;
    ColorBuffer& prep = RenderTargets::MotionBlurPrepBuffer;
    const uint32_t width = color.GetWidth();
    const uint32_t height = color.GetHeight();

    recorder.SetRootSignature(RootSig);
    // Prep pass: colour at t0 and velocity at t1 are read, and prep is written at u0. It is
    // dispatched over prep's own size, which may differ from the colour buffer's.
    recorder.Transition(prep, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    recorder.Transition(color, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(velocityBuffer, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    const D3D12_CPU_DESCRIPTOR_HANDLE prepUav = prep.GetUav();
    const D3D12_CPU_DESCRIPTOR_HANDLE prepSrvs[2] = {color.GetSrv(), velocityBuffer.GetSrv()};
    recorder.StageDescriptors(kUavTable, 0, 1, &prepUav);
    recorder.StageDescriptors(kSrvTable, 0, 2, prepSrvs);
    recorder.SetPipelineState(PrepPipeline);
    recorder.Dispatch(GroupsOf8(prep.GetWidth()), GroupsOf8(prep.GetHeight()));

    // Reciprocal pixel size for the final pass, for example 1/1920 for a width of 1920, sent as
    // two of the four root constants.
    const float rcpBufferDim[2] = {1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height)};
    // The final pass binds velocity at t0 and prep at t1, unlike the prep pass, where colour sat
    // at t0.
    const D3D12_CPU_DESCRIPTOR_HANDLE blurSrvs[2] = {velocityBuffer.GetSrv(), prep.GetSrv()};

    if (Graphics::TypedUavLoadR11G11B10) {
        recorder.SetPipelineState(FinalPassPipeline);
        // In the compute path, colour is both source and destination through u0, so it has to
        // leave the SRV state the prep pass used.
        recorder.Transition(color, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        recorder.Transition(velocityBuffer, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
        recorder.Transition(prep, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
        const D3D12_CPU_DESCRIPTOR_HANDLE colorUav = color.GetUav(0);
        recorder.StageDescriptors(kUavTable, 0, 1, &colorUav);
        recorder.StageDescriptors(kSrvTable, 0, 2, blurSrvs);
        recorder.SetRootConstants(kRootConstants, 2, rcpBufferDim);
        recorder.Dispatch(GroupsOf8(width), GroupsOf8(height));
        // The barrier makes later work on colour wait for these in-place UAV writes.
        recorder.InsertUavBarrier(color);
        return;
    }

    // This path runs without typed R11G11B10 UAV loads: colour is written as a render target, and
    // the SRV table and root constants match the compute path.
    GraphicsRecorder& graphics = baseRecorder.GetGraphicsRecorder();
    graphics.SetRootSignature(RootSig);
    graphics.SetPipelineState(FinalPassGraphicsPipeline);
    graphics.Transition(color, D3D12_RESOURCE_STATE_RENDER_TARGET);
    graphics.Transition(velocityBuffer, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    graphics.Transition(prep, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    graphics.StageDescriptors(kSrvTable, 0, 2, blurSrvs);
    graphics.SetRootConstants(kRootConstants, 2, rcpBufferDim);
    const D3D12_CPU_DESCRIPTOR_HANDLE colorRtv = color.GetRtv();
    graphics.SetRenderTargets(1, &colorRtv);
    graphics.SetViewportAndScissor(0, 0, width, height);
    // Set here rather than inherited from whatever the recorder drew last.
    graphics.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Draws three vertices and no vertex buffer, so the single triangle comes entirely from the
    // screen-quad vertex shader.
    graphics.Draw(kFullScreenVertexCount);
}

} // namespace MotionBlur
