/*
 * Records the frame's post-processing chain into one compute recorder of its own. It first chooses
 * the SDR path (bloom applied alone) or the HDR path (bloom, luma and tone mapping, then the
 * exposure update). FXAA, the copy back from the packed buffer and the histogram chart follow.
 * s_TypedLoads is fixed at Initialize and picks both the shader variants and where colour is
 * written: in place, or into PostEffectsBuffer followed by a copy back. s_LuminanceWritten is
 * cleared at the start of each Render and set only by a colour pass that ran, so FXAA knows
 * whether "Luminance" is current. Initialize must finalise RootSig before any pipeline is built
 * with it.
 */
#include "effects/PostEffects.h"

#include <cstdint>

#include "CompiledShaders/ApplyBloomCS.h"
#include "CompiledShaders/ApplyBloomPackedCS.h"
#include "CompiledShaders/CopyBackPostBufferCS.h"
#include "CompiledShaders/DebugLumaHdrCS.h"
#include "CompiledShaders/DebugLumaHdrPackedCS.h"
#include "CompiledShaders/DebugLumaLdrCS.h"
#include "CompiledShaders/DebugLumaLdrPackedCS.h"
#include "CompiledShaders/ToneMapCS.h"
#include "CompiledShaders/ToneMapHdrCS.h"
#include "CompiledShaders/ToneMapHdrPackedCS.h"
#include "CompiledShaders/ToneMapPackedCS.h"
#include "effects/DepthOfField.h"
#include "effects/EffectPipelines.h"
#include "effects/FXAA.h"
#include "effects/MotionBlur.h"
#include "effects/PostEffectsInternal.h"
#include "effects/SSAO.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"
#include "engine/resources/TextureManager.h"

namespace PostEffects {
namespace {

constexpr uint32_t kExposureElements = 8;
constexpr UINT kHistogramGroupsY = 32;

constexpr D3D12_RESOURCE_STATES kComputeRead = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
// Both shader-read states, so the scene colour can be sampled by compute and pixel work alike.
constexpr D3D12_RESOURCE_STATES kAnyShaderRead =
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
constexpr D3D12_RESOURCE_STATES kWrite = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;

ComputePipeline ToneMapPipeline;
ComputePipeline ToneMapHdrPipeline;
ComputePipeline DebugLumaHdrPipeline;
ComputePipeline ApplyBloomPipeline;
ComputePipeline DebugLumaLdrPipeline;
ComputePipeline CopyBackPostBufferPipeline;

// The variants were chosen by this at Initialize; the passes follow it, not
// later changes of the device flag.
bool s_TypedLoads = false;
bool s_LuminanceWritten = false;

// Where the colour passes write: in place, or the packed word.
ColorBuffer& ColorDestination()
{
    // Without typed loads, the packed variants cannot read and write the main colour as one UAV,
    // so they write PostEffectsBuffer, and CopyBackPostBuffer later moves the result back.
    return s_TypedLoads ? RenderTargets::MainColorBuffer : RenderTargets::PostEffectsBuffer;
}

D3D12_CPU_DESCRIPTOR_HANDLE BloomOrBlack(bool bloom)
{
    // The bloom slot is always filled. The default black texture is bound there when bloom is off.
    return bloom ? RenderTargets::BloomBuffers[0][1].GetSrv() : TextureManager::GetDefaultBlackTexture()->GetSRV();
}

// The packed variants read the scene colour as a texture.
void StagePackedSource(ComputeRecorder& recorder)
{
    // With typed loads, the destination UAV is also the source, so t2 stays unstaged.
    if (s_TypedLoads)
        return;
    const D3D12_CPU_DESCRIPTOR_HANDLE srv = RenderTargets::MainColorBuffer.GetSrv();
    recorder.StageDescriptors(kSrvTable, 2, 1, &srv);
}

void SetColorPassConstants(ComputeRecorder& recorder)
{
    const ColorBuffer& color = RenderTargets::MainColorBuffer;
    // At 1920 x 1080 this gives 1/1920, 1/1080 and BloomStrength. Only three of the four root
    // constants are set.
    const float constants[3] = {1.0f / color.GetWidth(), 1.0f / color.GetHeight(), BloomStrength};
    recorder.SetRootConstants(kRootConstants, 3, constants);
}

void DispatchAtRenderSize(ComputeRecorder& recorder)
{
    const ColorBuffer& color = RenderTargets::MainColorBuffer;
    // At 1920 x 1080 this gives GroupsOf8(1920) = 240 by GroupsOf8(1080) = 135 groups of 8 x 8.
    recorder.Dispatch(GroupsOf8(color.GetWidth()), GroupsOf8(color.GetHeight()));
}

bool TakesSdrPath()
{
    const bool dofDebugView = DepthOfField::Enable && DepthOfField::DebugMode >= DepthOfField::kDebugForegroundAlpha;
    // The SSAO debug view and the depth-of-field debug modes from kDebugForegroundAlpha up bypass
    // tone mapping, even with HDR on.
    return !HdrEnable || SSAO::DebugDraw || dofDebugView;
}

// "Copy Post back to Scene"
void CopyBackPostBuffer(ComputeRecorder& recorder)
{
    // Binds RootSig itself, so it does not depend on what the step before left bound.
    recorder.SetRootSignature(RootSig);
    recorder.SetPipelineState(CopyBackPostBufferPipeline);
    recorder.Transition(RenderTargets::MainColorBuffer, kWrite);
    recorder.Transition(RenderTargets::PostEffectsBuffer, kComputeRead);
    const D3D12_CPU_DESCRIPTOR_HANDLE uav = RenderTargets::MainColorBuffer.GetUav();
    const D3D12_CPU_DESCRIPTOR_HANDLE srv = RenderTargets::PostEffectsBuffer.GetSrv();
    recorder.StageDescriptors(kUavTable, 0, 1, &uav);
    recorder.StageDescriptors(kSrvTable, 0, 1, &srv);
    DispatchAtRenderSize(recorder);
}

// "Draw Debug Histogram"
void DrawDebugHistogram(ComputeRecorder& recorder)
{
    recorder.SetRootSignature(RootSig);
    recorder.SetPipelineState(DebugHistogramPipeline);
    recorder.Transition(RenderTargets::MainColorBuffer, kWrite);
    recorder.Transition(RenderTargets::HistogramBuffer, kComputeRead);
    recorder.Transition(ExposureBuffer, kComputeRead);
    const D3D12_CPU_DESCRIPTOR_HANDLE uav = RenderTargets::MainColorBuffer.GetUav();
    const D3D12_CPU_DESCRIPTOR_HANDLE srvs[2] = {RenderTargets::HistogramBuffer.GetSrv(), ExposureBuffer.GetSrv()};
    recorder.StageDescriptors(kUavTable, 0, 1, &uav);
    recorder.StageDescriptors(kSrvTable, 0, 2, srvs);
    recorder.Dispatch(1, kHistogramGroupsY, 1);
    // Leaves the main colour readable for whatever follows the frame's post effects.
    recorder.Transition(RenderTargets::MainColorBuffer, kComputeRead);
}

// "HDR Tone Mapping"
void ToneMapHDR(ComputeRecorder& recorder)
{
    const bool bloom = BloomEnable;
    if (bloom) {
        // With HDR on, bloom also fills the luma, which is why ExtractLuma runs only when bloom
        // does not. With bloom off and a fixed exposure, no luma is extracted.
        GenerateBloom(recorder);
        recorder.Transition(RenderTargets::BloomBuffers[0][1], kComputeRead);
    } else if (HdrAdaptiveExposure) {
        ExtractLuma(recorder);
    }

    ColorBuffer& destination = ColorDestination();
    recorder.Transition(destination, kWrite);
    recorder.Transition(RenderTargets::LuminanceBuffer, kWrite);
    recorder.Transition(ExposureBuffer, kComputeRead);

    // The FXAA luma debug view takes precedence over HDR output, which takes precedence over the
    // plain tone map.
    if (FXAA::Debug)
        recorder.SetPipelineState(DebugLumaHdrPipeline);
    else if (Graphics::HdrOutputEnabled)
        recorder.SetPipelineState(ToneMapHdrPipeline);
    else
        recorder.SetPipelineState(ToneMapPipeline);

    SetColorPassConstants(recorder);
    const D3D12_CPU_DESCRIPTOR_HANDLE uavs[2] = {destination.GetUav(), RenderTargets::LuminanceBuffer.GetUav()};
    const D3D12_CPU_DESCRIPTOR_HANDLE srvs[2] = {ExposureBuffer.GetSrv(), BloomOrBlack(bloom)};
    recorder.StageDescriptors(kUavTable, 0, 2, uavs);
    recorder.StageDescriptors(kSrvTable, 0, 2, srvs);
    StagePackedSource(recorder);
    DispatchAtRenderSize(recorder);
    // Tone mapping writes "Luminance" alongside the colour, so FXAA may use it this frame.
    s_LuminanceWritten = true;

    // Runs after the tone map has read ExposureBuffer, so the adapted exposure takes effect on the
    // next frame.
    UpdateExposure(recorder);
}

// "SDR Processing"
void ProcessSDR(ComputeRecorder& recorder)
{
    // The SSAO debug view turns bloom off here, so the debug image is shown unmodified.
    const bool bloom = BloomEnable && !SSAO::DebugDraw;
    if (bloom)
        GenerateBloom(recorder);
    else if (!FXAA::Debug && !SSAO::DebugDraw && s_TypedLoads)
        return; // nothing to add: the scene colour stays as it is

    ColorBuffer& destination = ColorDestination();
    recorder.Transition(destination, kWrite);
    recorder.Transition(RenderTargets::BloomBuffers[0][1], kComputeRead);
    recorder.Transition(RenderTargets::LuminanceBuffer, kWrite);

    SetColorPassConstants(recorder);
    const D3D12_CPU_DESCRIPTOR_HANDLE uavs[2] = {destination.GetUav(), RenderTargets::LuminanceBuffer.GetUav()};
    const D3D12_CPU_DESCRIPTOR_HANDLE srv = BloomOrBlack(bloom);
    recorder.StageDescriptors(kUavTable, 0, 2, uavs);
    recorder.StageDescriptors(kSrvTable, 0, 1, &srv);
    StagePackedSource(recorder);
    recorder.SetPipelineState(FXAA::Debug ? DebugLumaLdrPipeline : ApplyBloomPipeline);
    DispatchAtRenderSize(recorder);
    recorder.Transition(RenderTargets::LuminanceBuffer, kComputeRead);
    s_LuminanceWritten = true;
}

} // namespace

BoolVar HdrEnable("Graphics/HDR/Enable", true);

ShaderRootSignature RootSig;
StructuredBuffer ExposureBuffer;

void Initialize()
{
    // Four root parameters and two static samplers.
    RootSig.Reset(4, 2);
    RootSig[kRootConstants].MakeConstants(0, kRootConstantCount);
    RootSig[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, kTableSize);
    RootSig[kSrvTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, kTableSize);
    RootSig[kConstantBuffer].MakeConstantBuffer(1);
    RootSig.AddStaticSampler(0, CommonStates::LinearClampSampler);
    RootSig.AddStaticSampler(1, CommonStates::LinearBorderSampler);
    RootSig.Finalize(L"Post Effects");

    // Read once. Every variant choice and every later pass follow this copy.
    s_TypedLoads = Graphics::TypedUavLoadR11G11B10;
    s_LuminanceWritten = false;
    Effects::FinalizeVariant(ToneMapPipeline, RootSig, s_TypedLoads, g_pToneMapCS, g_pToneMapPackedCS);
    Effects::FinalizeVariant(ToneMapHdrPipeline, RootSig, s_TypedLoads, g_pToneMapHdrCS, g_pToneMapHdrPackedCS);
    Effects::FinalizeVariant(DebugLumaHdrPipeline, RootSig, s_TypedLoads, g_pDebugLumaHdrCS, g_pDebugLumaHdrPackedCS);
    Effects::FinalizeVariant(ApplyBloomPipeline, RootSig, s_TypedLoads, g_pApplyBloomCS, g_pApplyBloomPackedCS);
    Effects::FinalizeVariant(DebugLumaLdrPipeline, RootSig, s_TypedLoads, g_pDebugLumaLdrCS, g_pDebugLumaLdrPackedCS);
    Effects::FinalizeCompute(CopyBackPostBufferPipeline, RootSig, g_pCopyBackPostBufferCS);
    // The luminance-average pipeline is never bound, so it is not built.
    InitializeBloomPipelines();
    InitializeExposurePipelines();

    const float e = HdrExposure.GetValue();
    // With an exposure of 2 this is {2, 0.5, 2, 0, -12, 4, 16, 1/16}: a log2 window from -12 to 4,
    // which is 16 wide.
    const float initial[kExposureElements] = {e, 1.0f / e, e, 0.0f, -12.0f, 4.0f, 16.0f, 1.0f / 16.0f};
    ExposureBuffer.Create(L"Exposure", kExposureElements, sizeof(float), initial);

    FXAA::Initialize();
    MotionBlur::Initialize();
    DepthOfField::Initialize();
}

void Render()
{
    ComputeRecorder& recorder = ComputeRecorder::Begin(L"Post Effects");
    recorder.SetRootSignature(RootSig);
    // The colour passes read the scene colour before anything writes it.
    recorder.Transition(RenderTargets::MainColorBuffer, kAnyShaderRead);

    // Cleared first, so a frame where ProcessSDR returns early reports no luminance.
    s_LuminanceWritten = false;
    if (TakesSdrPath())
        ProcessSDR(recorder);
    else
        ToneMapHDR(recorder);

    // Luma is ready only when a pass above wrote it this frame.
    if (FXAA::Enable)
        FXAA::Render(recorder, s_LuminanceWritten);

    // The packed variants wrote into PostEffectsBuffer, so the result must return to the main
    // colour buffer before the debug chart and composition.
    if (!s_TypedLoads)
        CopyBackPostBuffer(recorder);

    // The SDR path and a fixed exposure count no histogram; the chart then
    // shows the last one counted.
    if (HdrDrawHistogram)
        DrawDebugHistogram(recorder);

    // Ends the recorder the frame's passes were recorded into.
    recorder.Finish();
}

void Shutdown()
{
    // Releases the exposure buffer, then lets each sub-effect release its own resources.
    ExposureBuffer.Destroy();
    FXAA::Shutdown();
    MotionBlur::Shutdown();
    DepthOfField::Shutdown();
}

// Reflects only the last Render; it is false before the first one, because Initialize clears it.
bool LuminanceWrittenThisFrame() { return s_LuminanceWritten; }

} // namespace PostEffects
