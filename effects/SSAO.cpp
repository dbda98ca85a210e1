/*
 * Builds a frame's screen-space ambient occlusion as compute work. Scene depth is turned into
 * full-resolution linear depth plus down-sized and 16-slice de-interleaved levels. Occlusion is
 * then computed per level, coarsest first, and those results are blurred and upsampled level by
 * level into "SSAO Full Res". Every pass shares one root signature and ten pipelines. Initialize
 * builds them and also fills SampleThicknessTable, which ComputeOcclusionConstants reads, so
 * Initialize must run before any Render. Render takes the linear depth target from TemporalAA's
 * frame parity and records either on the caller's queue or on the async compute queue, reading the
 * tuning settings anew on each call.
 */
#include "effects/SSAO.h"

#include <cmath>

#include "CompiledShaders/SsaoBlurUpsampleBlendCS.h"
#include "CompiledShaders/SsaoBlurUpsampleCS.h"
#include "CompiledShaders/SsaoBlurUpsamplePreMinBlendCS.h"
#include "CompiledShaders/SsaoBlurUpsamplePreMinCS.h"
#include "CompiledShaders/SsaoDebugDrawCS.h"
#include "CompiledShaders/SsaoDecompressDownsampleCS.h"
#include "CompiledShaders/SsaoDownsampleCS.h"
#include "CompiledShaders/SsaoHighQualityCS.h"
#include "CompiledShaders/SsaoLinearizeDepthCS.h"
#include "CompiledShaders/SsaoSlicesCS.h"
#include "effects/EffectPipelines.h"
#include "effects/TemporalAA.h"
#include "engine/framework/Profiler.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/Camera.h"
#include "engine/resources/RenderTargets.h"

using namespace DirectX;

namespace SSAO {

namespace {

const char* const kQualityLabels[] = {"Very Low", "Low", "Medium", "High", "Very High"};

} // namespace

BoolVar Enable("Graphics/SSAO/Enable", true);
BoolVar DebugDraw("Graphics/SSAO/Debug Draw", false);
BoolVar AsyncCompute("Graphics/SSAO/Async Compute", false);
BoolVar AlwaysLinearizeZ("Graphics/SSAO/Always Linearize Z", true);
// How many levels take part: AnalyzeDepthVolumes runs level n only when this exceeds n - 1, and
// BlurAndUpsampleLevels blurs level n only when it exceeds n.
IntVar HierarchyDepth("Graphics/SSAO/Hierarchy Depth", 3, 1, 4, 1);
// Read as an integer from kVeryLow (0) to kVeryHigh (4); each step up adds a high-quality
// occlusion pass at one finer level.
EnumVar QualityLevel("Graphics/SSAO/Quality Level", kHigh, 5, kQualityLabels);
NumVar Accentuation("Graphics/SSAO/Accentuation", 0.1f, 0.0f, 1.0f, 0.1f);
NumVar RejectionFalloff("Graphics/SSAO/Rejection Falloff (rcp)", 2.5f, 1.0f, 10.0f, 0.5f);
NumVar BlurTolerance("Graphics/SSAO/Blur Tolerance (log10)", -5.0f, -8.0f, -1.0f, 0.25f);
NumVar UpsampleTolerance("Graphics/SSAO/Upsample Tolerance (log10)", -7.0f, -12.0f, -1.0f, 0.5f);
NumVar NoiseFilterThreshold("Graphics/SSAO/Noise Filter Threshold (log10)", -3.0f, -8.0f, 0.0f, 0.25f);

// ComputeOcclusionConstants divides by these entries, so they must be filled by Initialize before
// any constants are built.
float SampleThicknessTable[kSampleCount];

namespace {

// The layout Initialize gives the root signature; every SSAO pipeline binds against it.
enum RootParameter : UINT {
    kRootConstants = 0, // b0: ZMagic
    kConstantBuffer = 1, // b1
    kUavTable = 2,       // u0-u4
    kSrvTable = 3,       // t0-t4
};
// Four constants are reserved, but the SSAO passes only ever set the first one, zMagic.
constexpr UINT kRootConstantCount = 4;
constexpr UINT kTableSize = 5;

// The blur's tolerances were tuned at this width; other resolutions scale.
constexpr float kReferenceWidth = 1920.0f;

// The depth scale of the sample sphere: a plain source samples twice as far
// as a slice does.
constexpr float kPlainSphereScale = 40.0f;
constexpr float kSliceSphereScale = 20.0f;
// r = 0.2 x offset length. The longest offset, {2, 4}, has squared length 20, so r² = 0.8 and the
// thickness is sqrt(0.2), about 0.447; every thickness therefore stays real and non-zero.
constexpr float kSphereRadiusScale = 0.2f;

// Twelve offsets from one octant of the sample disc; index i lines up with SampleThicknessTable
// and with both constant tables.
const int kSampleOffsets[kSampleCount][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}, {1, 2},
                                             {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 3}};
// The sampled offsets and how many symmetric samples each stands for.
struct SampleWeight {
    // Position in kSampleOffsets.
    uint32_t index;
    // Axis and diagonal offsets such as {2, 0} and {2, 2} mirror four ways; off-diagonal ones such
    // as {1, 3} mirror eight ways.
    float multiplicity;
};
// Only seven of the twelve offsets are weighted; the other SampleWeightTable entries stay zero
// because the constants start zero-initialised.
const SampleWeight kSampledOffsets[] = {{1, 4.0f}, {3, 4.0f}, {4, 4.0f}, {6, 8.0f},
                                        {8, 4.0f}, {10, 8.0f}, {11, 4.0f}};

ShaderRootSignature s_RootSignature;
ComputePipeline s_DecompressDownsample;
ComputePipeline s_Downsample;
ComputePipeline s_Linearize;
ComputePipeline s_DebugDraw;
ComputePipeline s_Slices;
ComputePipeline s_HighQuality;
// [a high-resolution AO input is given][a second low-resolution AO input is given]
ComputePipeline s_BlurUpsample[2][2];

// Rounds up so that partial groups cover the edge: 1080 pixels in groups of 8 gives 135, and 1081
// gives 136.
UINT Groups(uint32_t size, uint32_t groupSize) { return (size + groupSize - 1) / groupSize; }

// A one-channel image as grey over the whole of "Main Color Buffer".
void DrawDebug(ComputeRecorder& recorder, ColorBuffer& source)
{
    ColorBuffer& color = RenderTargets::MainColorBuffer;
    // Both states are set before the descriptors are staged, so the shader can write the colour
    // buffer and read the source.
    recorder.Transition(color, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    recorder.Transition(source, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.SetRootSignature(s_RootSignature);
    recorder.SetPipelineState(s_DebugDraw);
    const D3D12_CPU_DESCRIPTOR_HANDLE uav = color.GetUav();
    const D3D12_CPU_DESCRIPTOR_HANDLE srv = source.GetSrv();
    recorder.StageDescriptors(kUavTable, 0, 1, &uav);
    recorder.StageDescriptors(kSrvTable, 0, 1, &srv);
    // The grid follows the colour buffer's size, not the source's, so a smaller source is
    // stretched over the whole screen.
    recorder.Dispatch(Groups(color.GetWidth(), 8), Groups(color.GetHeight(), 8));
}

// SSAO off: clears the occlusion result, then writes linear depth only when something needs it.
void RenderDisabled(GraphicsRecorder& recorder, ColorBuffer& linearDepth, float zMagic, bool linearDepthRead)
{
    // The clear leaves the lighting pass, which reads this buffer in the pixel-shader state, with
    // no stale occlusion from an earlier frame.
    ColorBuffer& ssao = RenderTargets::SsaoFullRes;
    recorder.Transition(ssao, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
    recorder.ClearColor(ssao);
    recorder.Transition(ssao, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);

    // Temporal AA, camera velocity and depth of field read this frame's
    // linear depth: it is written whenever one of them runs.
    if (!AlwaysLinearizeZ && !linearDepthRead)
        return;

    // The linearization goes on the same command list as the clear, so it stays in order with the
    // rest of the frame.
    ComputeRecorder& compute = recorder.GetComputeRecorder();
    DepthBuffer& depth = RenderTargets::SceneDepthBuffer;
    compute.SetRootSignature(s_RootSignature);
    compute.Transition(depth, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    // zMagic is (far - near) / near, the one value the linearize shader needs.
    compute.SetRootConstants(kRootConstants, 1, &zMagic);
    const D3D12_CPU_DESCRIPTOR_HANDLE depthSrv = depth.GetDepthSrv();
    compute.StageDescriptors(kSrvTable, 0, 1, &depthSrv);
    compute.Transition(linearDepth, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    const D3D12_CPU_DESCRIPTOR_HANDLE uav = linearDepth.GetUav();
    compute.StageDescriptors(kUavTable, 0, 1, &uav);
    compute.SetPipelineState(s_Linearize);
    compute.Dispatch(Groups(linearDepth.GetWidth(), 16), Groups(linearDepth.GetHeight(), 16));

    // With SSAO off, the debug view shows linear depth instead of occlusion.
    if (DebugDraw)
        DrawDebug(compute, linearDepth);
}

void DownsampleDepth(ComputeRecorder& recorder, ColorBuffer& linearDepth, float zMagic)
{
    using namespace RenderTargets;
    DepthBuffer& depth = SceneDepthBuffer;

    // The first pass reads the hardware depth through t0 and writes five targets (u0 to u4) in one
    // dispatch.
    recorder.SetRootConstants(kRootConstants, 1, &zMagic);
    const D3D12_CPU_DESCRIPTOR_HANDLE depthSrv = depth.GetDepthSrv();
    recorder.StageDescriptors(kSrvTable, 0, 1, &depthSrv);
    ColorBuffer* const firstTargets[5] = {&linearDepth, &DepthDownsized[0], &DepthDeinterleaved[0], &DepthDownsized[1],
                                          &DepthDeinterleaved[1]};
    D3D12_CPU_DESCRIPTOR_HANDLE firstUavs[5];
    for (int i = 0; i < 5; ++i) {
        recorder.Transition(*firstTargets[i], D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        firstUavs[i] = firstTargets[i]->GetUav();
    }
    recorder.StageDescriptors(kUavTable, 0, 5, firstUavs);
    recorder.SetPipelineState(s_DecompressDownsample);
    // One group per 16 x 16 pixels, which is one texel of the level-2 slices.
    recorder.Dispatch(DepthDeinterleaved[1].GetWidth(), DepthDeinterleaved[1].GetHeight());

    // With a hierarchy of 1 or 2, levels 3 and 4 are neither written here nor analysed in
    // AnalyzeDepthVolumes.
    if (HierarchyDepth <= 2)
        return;
    // Level 2, just written as a UAV, becomes the second pass's input and replaces the depth SRV
    // in slot t0.
    recorder.Transition(DepthDownsized[1], D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    ColorBuffer* const secondTargets[4] = {&DepthDownsized[2], &DepthDeinterleaved[2], &DepthDownsized[3],
                                           &DepthDeinterleaved[3]};
    D3D12_CPU_DESCRIPTOR_HANDLE secondUavs[4];
    for (int i = 0; i < 4; ++i) {
        recorder.Transition(*secondTargets[i], D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        secondUavs[i] = secondTargets[i]->GetUav();
    }
    recorder.StageDescriptors(kUavTable, 0, 4, secondUavs);
    const D3D12_CPU_DESCRIPTOR_HANDLE level2 = DepthDownsized[1].GetSrv();
    recorder.StageDescriptors(kSrvTable, 0, 1, &level2);
    recorder.SetPipelineState(s_Downsample);
    // Grid sized from the level-4 slices, which matches the existing 16 x 16 group scheme one
    // level further down.
    recorder.Dispatch(DepthDeinterleaved[3].GetWidth(), DepthDeinterleaved[3].GetHeight());
}

void AnalyzeDepthVolumes(ComputeRecorder& recorder, float tanHalfFovH)
{
    using namespace RenderTargets;
    // All levels are transitioned whatever the hierarchy depth, so the pass order below needs no
    // per-level state tracking.
    for (ColorBuffer& target : AoReinterleaved)
        recorder.Transition(target, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    for (ColorBuffer& target : AoHighQuality)
        recorder.Transition(target, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    for (ColorBuffer& source : DepthDeinterleaved)
        recorder.Transition(source, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    for (ColorBuffer& source : DepthDownsized)
        recorder.Transition(source, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);

    const int32_t depthLevels = HierarchyDepth;
    const int32_t quality = QualityLevel;
    // Level n (1-based) runs when the hierarchy is deeper than n - 1; its
    // high-quality form from quality 5 - n on.
    for (int32_t level = 4; level >= 1; --level) {
        if (depthLevels <= level - 1)
            continue;
        // AnalyzeDepthLevel does not choose a pipeline, so each call is preceded by the matching
        // one.
        recorder.SetPipelineState(s_Slices);
        AnalyzeDepthLevel(recorder, AoReinterleaved[level - 1], DepthDeinterleaved[level - 1], tanHalfFovH);
        if (quality >= 5 - level) {
            recorder.SetPipelineState(s_HighQuality);
            AnalyzeDepthLevel(recorder, AoHighQuality[level - 1], DepthDownsized[level - 1], tanHalfFovH);
        }
    }
}

void BlurAndUpsampleLevels(ComputeRecorder& recorder, ColorBuffer& linearDepth)
{
    using namespace RenderTargets;
    const int32_t depthLevels = HierarchyDepth;
    const int32_t quality = QualityLevel;

    // Level n + 1's result, blurred up into level n and shaded by level n's
    // own occlusion; a level outside the hierarchy passes its own up as is.
    ColorBuffer* passedDown = nullptr;
    // Trace with depth 3 and quality 3. Level 3 passes AoReinterleaved[2] through. Level 2 blurs
    // that with AoHighQuality[2] (3 >= 2) into AoSmoothed[1], blended with AoReinterleaved[1].
    // Level 1 blurs AoSmoothed[1] with AoHighQuality[1] (3 >= 3) into AoSmoothed[0]. The quality
    // thresholds match those that produced the high-quality inputs in AnalyzeDepthVolumes.
    for (int32_t level = 3; level >= 1; --level) {
        if (depthLevels > level) {
            ColorBuffer& lowAo = passedDown != nullptr ? *passedDown : AoReinterleaved[level];
            ColorBuffer* secondLowAo = quality >= 4 - level ? &AoHighQuality[level] : nullptr;
            BlurAndUpsample(recorder, AoSmoothed[level - 1], DepthDownsized[level - 1], DepthDownsized[level], lowAo,
                            secondLowAo, &AoReinterleaved[level - 1]);
            passedDown = &AoSmoothed[level - 1];
        } else {
            passedDown = &AoReinterleaved[level - 1];
        }
    }
    // Each loop turn assigns passedDown, so it is never null here; the full-resolution step blends
    // in no high-resolution occlusion.
    BlurAndUpsample(recorder, SsaoFullRes, linearDepth, DepthDownsized[0], *passedDown,
                    quality >= kVeryHigh ? &AoHighQuality[0] : nullptr, nullptr);
}

} // namespace

OcclusionConstants ComputeOcclusionConstants(uint32_t sourceWidth, uint32_t sourceHeight, float tanHalfFovH,
                                             bool deinterleaved)
{
    OcclusionConstants c = {};
    const float sphereScale = deinterleaved ? kSliceSphereScale : kPlainSphereScale;
    // Example with tanHalfFovH 1, a 480-wide slice and scale 20: the multiplier is 0.0417. Offset
    // {1, 0} has thickness 0.980, so its inverse thickness is about 24.5; a plain source doubles
    // the multiplier and halves every entry.
    const float thicknessMultiplier = tanHalfFovH * sphereScale / float(sourceWidth);
    for (uint32_t i = 0; i < kSampleCount; ++i)
        c.InvThicknessTable[i] = 1.0f / (SampleThicknessTable[i] * thicknessMultiplier);

    float total = 0.0f;
    for (const SampleWeight& sample : kSampledOffsets) {
        c.SampleWeightTable[sample.index] = sample.multiplicity * SampleThicknessTable[sample.index];
        total += c.SampleWeightTable[sample.index];
    }
    // Normalised so that the seven weighted entries, counted with their multiplicities, sum to 1.
    for (float& weight : c.SampleWeightTable)
        weight /= total;

    c.InvSliceDimension[0] = 1.0f / float(sourceWidth);
    c.InvSliceDimension[1] = 1.0f / float(sourceHeight);
    // The default 2.5 gives -0.4.
    c.RejectFadeoff = -1.0f / float(RejectionFalloff);
    // The default 0.1 gives 1 / 1.1, about 0.909; 0 gives 1, meaning no accentuation.
    c.RcpAccentuation = 1.0f / (1.0f + float(Accentuation));
    return c;
}

UpsampleConstants ComputeUpsampleConstants(uint32_t lowWidth, uint32_t lowHeight, uint32_t highWidth,
                                           uint32_t highHeight)
{
    // Example with a 480-wide low level: stepSize = 4. BlurTolerance -5 then gives 1 - 1e-5 x 4 =
    // 0.99996, stored squared as about 0.99992. The noise weight is 1 / (1e-3 + 1e-7), about
    // 999.9.
    const float stepSize = kReferenceWidth / float(lowWidth);
    const float blurTolerance = 1.0f - std::pow(10.0f, float(BlurTolerance)) * stepSize;
    const float upsampleTolerance = std::pow(10.0f, float(UpsampleTolerance));
    const float noiseFilterWeight = 1.0f / (std::pow(10.0f, float(NoiseFilterThreshold)) + upsampleTolerance);

    UpsampleConstants c = {};
    c.InvLowResolution[0] = 1.0f / float(lowWidth);
    c.InvLowResolution[1] = 1.0f / float(lowHeight);
    c.InvHighResolution[0] = 1.0f / float(highWidth);
    c.InvHighResolution[1] = 1.0f / float(highHeight);
    c.NoiseFilterStrength = noiseFilterWeight;
    c.StepSize = stepSize;
    c.BlurTolerance = blurTolerance * blurTolerance;
    c.UpsampleTolerance = upsampleTolerance;
    return c;
}

void Initialize()
{
    // Four parameters and two static samplers, matching RootParameter and slots s0 and s1.
    s_RootSignature.Reset(4, 2);
    s_RootSignature[kRootConstants].MakeConstants(0, kRootConstantCount);
    s_RootSignature[kConstantBuffer].MakeConstantBuffer(1);
    s_RootSignature[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, kTableSize);
    s_RootSignature[kSrvTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, kTableSize);
    s_RootSignature.AddStaticSampler(0, CommonStates::LinearClampSampler);
    s_RootSignature.AddStaticSampler(1, CommonStates::LinearBorderSampler);
    s_RootSignature.Finalize(L"SSAO");

    Effects::FinalizeCompute(s_DecompressDownsample, s_RootSignature, g_pSsaoDecompressDownsampleCS);
    Effects::FinalizeCompute(s_Downsample, s_RootSignature, g_pSsaoDownsampleCS);
    Effects::FinalizeCompute(s_Linearize, s_RootSignature, g_pSsaoLinearizeDepthCS);
    Effects::FinalizeCompute(s_DebugDraw, s_RootSignature, g_pSsaoDebugDrawCS);
    Effects::FinalizeCompute(s_Slices, s_RootSignature, g_pSsaoSlicesCS);
    Effects::FinalizeCompute(s_HighQuality, s_RootSignature, g_pSsaoHighQualityCS);
    // First index is whether a high-resolution AO input is bound (the Blend shaders), second
    // whether a second low-resolution input is bound (the PreMin shaders).
    Effects::FinalizeCompute(s_BlurUpsample[0][0], s_RootSignature, g_pSsaoBlurUpsampleCS);
    Effects::FinalizeCompute(s_BlurUpsample[0][1], s_RootSignature, g_pSsaoBlurUpsamplePreMinCS);
    Effects::FinalizeCompute(s_BlurUpsample[1][0], s_RootSignature, g_pSsaoBlurUpsampleBlendCS);
    Effects::FinalizeCompute(s_BlurUpsample[1][1], s_RootSignature, g_pSsaoBlurUpsamplePreMinBlendCS);

    // SampleThicknessTable comes from kSampleOffsets and kSphereRadiusScale alone, so it is the
    // same on every Initialize.
    for (uint32_t i = 0; i < kSampleCount; ++i) {
        const float x = float(kSampleOffsets[i][0]);
        const float y = float(kSampleOffsets[i][1]);
        const float r = kSphereRadiusScale * std::sqrt(x * x + y * y);
        SampleThicknessTable[i] = std::sqrt(1.0f - r * r);
    }
}

// Reads the projection and clip planes from the camera and forwards them.
void Render(GraphicsRecorder& recorder, const PerspectiveCamera& camera, bool linearDepthRead)
{
    Render(recorder, camera.GetProjMatrix(), camera.GetNearClip(), camera.GetFarClip(), linearDepthRead);
}

void Render(GraphicsRecorder& recorder, const XMMATRIX& projection, float nearClip, float farClip,
            bool linearDepthRead)
{
    // Example with near 0.1 and far 1000: zMagic = 9999.
    const float zMagic = (farClip - nearClip) / nearClip;
    // The frame's parity: the other buffer keeps the last frame's depth.
    ColorBuffer& linearDepth = RenderTargets::LinearDepth[TemporalAA::GetFrameParity()];

    if (!Enable) {
        RenderDisabled(recorder, linearDepth, zMagic, linearDepthRead);
        return;
    }

    // Recorded before any flush, so in the async path the submitted list has already made the
    // depth readable.
    recorder.Transition(RenderTargets::SceneDepthBuffer, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(RenderTargets::SsaoFullRes, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);

    const bool async = AsyncCompute;
    ComputeRecorder* compute = &recorder.GetComputeRecorder();
    if (async) {
        // The depth it reads is submitted first; the compute queue waits for
        // it on the GPU, the CPU does not.
        const uint64_t depthDone = recorder.Flush();
        Graphics::QueueManager.GetComputeQueue().WaitOnFenceGpu(depthDone);
        compute = &ComputeRecorder::Begin(L"Async SSAO", true);
    } else {
        Profiler::PushScope(L"Generate SSAO", &recorder);
    }

    compute->SetRootSignature(s_RootSignature);
    DownsampleDepth(*compute, linearDepth, zMagic);
    // For a projection whose [0][0] is 1, tanHalfFovH is 1.
    AnalyzeDepthVolumes(*compute, 1.0f / XMVectorGetX(projection.r[0]));
    BlurAndUpsampleLevels(*compute, linearDepth);

    // The async recorder is submitted here; the synchronous path only closes its profiler scope.
    if (async)
        compute->Finish();
    else
        Profiler::PopScope(&recorder);

    if (DebugDraw) {
        // The graphics queue waits for the compute queue, because the debug pass reads SsaoFullRes
        // written there.
        if (async)
            Graphics::QueueManager.GetGraphicsQueue().WaitOnQueueGpu(Graphics::QueueManager.GetComputeQueue());
        DrawDebug(recorder.GetComputeRecorder(), RenderTargets::SsaoFullRes);
    }
}

void AnalyzeDepthLevel(ComputeRecorder& recorder, ColorBuffer& target, ColorBuffer& depthSource, float tanHalfFovH)
{
    const uint32_t width = depthSource.GetWidth();
    const uint32_t height = depthSource.GetHeight();
    // A source with more than one array slice is treated as de-interleaved.
    const bool deinterleaved = depthSource.GetArraySize() > 1;
    const OcclusionConstants constants = ComputeOcclusionConstants(width, height, tanHalfFovH, deinterleaved);
    // The constants depend on this source's size, so they are rebuilt for every dispatch.
    recorder.SetConstantBuffer(kConstantBuffer, &constants, sizeof(constants));

    const D3D12_CPU_DESCRIPTOR_HANDLE uav = target.GetUav();
    const D3D12_CPU_DESCRIPTOR_HANDLE srv = depthSource.GetSrv();
    recorder.StageDescriptors(kUavTable, 0, 1, &uav);
    recorder.StageDescriptors(kSrvTable, 0, 1, &srv);
    // Slices use 8 x 8 groups, one z-group per slice; a plain source uses 16 x 16 groups.
    if (deinterleaved)
        recorder.Dispatch(Groups(width, 8), Groups(height, 8), RenderTargets::kDeinterleavedSlices);
    else
        recorder.Dispatch(Groups(width, 16), Groups(height, 16), 1);
}

void BlurAndUpsample(ComputeRecorder& recorder, ColorBuffer& destination, ColorBuffer& highDepth,
                     ColorBuffer& lowDepth, ColorBuffer& lowAo, ColorBuffer* lowAo2, ColorBuffer* highAo)
{
    recorder.SetRootSignature(s_RootSignature);
    // Selects one of four shader variants from which optional inputs are present; the SRV slots
    // below must agree with this choice.
    recorder.SetPipelineState(s_BlurUpsample[highAo != nullptr][lowAo2 != nullptr]);

    const uint32_t highWidth = highDepth.GetWidth();
    const uint32_t highHeight = highDepth.GetHeight();
    const UpsampleConstants constants =
        ComputeUpsampleConstants(lowDepth.GetWidth(), lowDepth.GetHeight(), highWidth, highHeight);
    recorder.SetConstantBuffer(kConstantBuffer, &constants, sizeof(constants));

    recorder.Transition(destination, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    recorder.Transition(lowDepth, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(highDepth, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(lowAo, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    if (lowAo2 != nullptr)
        recorder.Transition(*lowAo2, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    if (highAo != nullptr)
        recorder.Transition(*highAo, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);

    const D3D12_CPU_DESCRIPTOR_HANDLE uav = destination.GetUav();
    recorder.StageDescriptors(kUavTable, 0, 1, &uav);
    // t0 low depth, t1 high depth, t2 low AO; the optional inputs follow in t3 and t4.
    const D3D12_CPU_DESCRIPTOR_HANDLE inputs[3] = {lowDepth.GetSrv(), highDepth.GetSrv(), lowAo.GetSrv()};
    recorder.StageDescriptors(kSrvTable, 0, 3, inputs);
    if (lowAo2 != nullptr) {
        const D3D12_CPU_DESCRIPTOR_HANDLE second = lowAo2->GetSrv();
        recorder.StageDescriptors(kSrvTable, 3, 1, &second);
    }
    if (highAo != nullptr) {
        const D3D12_CPU_DESCRIPTOR_HANDLE high = highAo->GetSrv();
        recorder.StageDescriptors(kSrvTable, 4, 1, &high);
    }
    // Example: a high width of 1920 gives (1937 >> 4) = 121 groups, one more than 1920 / 16.
    recorder.Dispatch((highWidth + 17) >> 4, (highHeight + 17) >> 4);
}

} // namespace SSAO
