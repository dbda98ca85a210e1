/*
 * Runs FXAA as compute passes in one round per quadrant of the target. In each round, pass 1
 * (FindEdges) fills a work queue and a colour queue and counts them in FxaaWorkCounters.
 * ResolveWork then turns those counts into two indirect dispatch records and resets the counters,
 * and BlendEdges runs the horizontal and vertical blends from those records. The target and the
 * shader forms both follow whether typed R11G11B10 loads were present at Initialize. The counters,
 * queues and IndirectParameters are shared by every round, so the rounds run strictly one after
 * another, and Initialize must come before Render.
 */
#include "effects/FXAA.h"

#include "CompiledShaders/FxaaPass1ComputeLumaCS.h"
#include "CompiledShaders/FxaaPass1ComputeLumaPackedCS.h"
#include "CompiledShaders/FxaaPass1GivenLumaCS.h"
#include "CompiledShaders/FxaaPass1GivenLumaCSLayout.h"
#include "CompiledShaders/FxaaPass1GivenLumaPackedCS.h"
#include "CompiledShaders/FxaaPass2HorizontalCS.h"
#include "CompiledShaders/FxaaPass2HorizontalDebugCS.h"
#include "CompiledShaders/FxaaPass2HorizontalDebugPackedCS.h"
#include "CompiledShaders/FxaaPass2HorizontalPackedCS.h"
#include "CompiledShaders/FxaaPass2VerticalCS.h"
#include "CompiledShaders/FxaaPass2VerticalDebugCS.h"
#include "CompiledShaders/FxaaPass2VerticalDebugPackedCS.h"
#include "CompiledShaders/FxaaPass2VerticalPackedCS.h"
#include "CompiledShaders/FxaaResolveWorkCS.h"
#include "effects/EffectPipelines.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/RenderTargets.h"

namespace FXAA {

BoolVar Enable("Graphics/AA/FXAA/Enable", true);
BoolVar Debug("Graphics/AA/FXAA/Debug", false);
NumVar ContrastThreshold("Graphics/AA/FXAA/Contrast Threshold", 0.175f, 0.05f, 0.5f, 0.025f);
NumVar SubpixelRemoval("Graphics/AA/FXAA/Subpixel Removal", 0.5f, 0.0f, 1.0f, 0.25f);
BoolVar AlwaysRecomputeLogLuma("Graphics/AA/FXAA/Always Recompute Log-Luma", false);

IndirectArgsBuffer IndirectParameters;

namespace {

namespace Layout = CompiledShaderLayout::FxaaPass1GivenLumaCS;
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, RcpTextureSize);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, ContrastThreshold);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, SubpixelRemoval);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, LastQueueIndex);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, StartPixel);
// The whole Constants block is passed as root constants, so it must match CB0's size exactly;
// kRootConstantCount splits it into 32-bit values.
static_assert(Layout::CB0.size == sizeof(Constants));

enum RootParameter : UINT {
    kRootConstants = 0, // b0
    kUavTable = 1,      // u0-u4
    kSrvTable = 2,      // t0-t5
};
constexpr UINT kRootConstantCount = sizeof(Constants) / 4;
constexpr UINT kUavTableSize = 5;
constexpr UINT kSrvTableSize = 6;
// Records for the horizontal and vertical blends, at offsets 0 and kIndirectRecordSize.
constexpr uint32_t kIndirectRecordCount = 2;
// Pass 1 runs 8 x 8 threads per group.
constexpr uint32_t kPass1GroupSize = 8;

constexpr D3D12_RESOURCE_STATES kUav = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
constexpr D3D12_RESOURCE_STATES kShaderRead = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;

ShaderRootSignature RootSig;
ComputePipeline Pass1ComputeLumaPipeline;
ComputePipeline Pass1GivenLumaPipeline;
ComputePipeline ResolveWorkPipeline;
ComputePipeline Pass2HorizontalPipeline;
ComputePipeline Pass2VerticalPipeline;
ComputePipeline Pass2HorizontalDebugPipeline;
ComputePipeline Pass2VerticalDebugPipeline;

// The variants were chosen by this at Initialize; Render follows it, not
// later changes of the device flag.
bool s_TypedLoads = false;

// Rounds up, so 960 pixels give 120 groups and 961 give 121.
UINT GroupsOf8(uint32_t size) { return (size + kPass1GroupSize - 1) / kPass1GroupSize; }

void FindEdges(ComputeRecorder& recorder, ColorBuffer& target, bool useGivenLuma, UINT groupsX, UINT groupsY)
{
    ColorBuffer& luma = RenderTargets::LuminanceBuffer;
    const D3D12_CPU_DESCRIPTOR_HANDLE uavs[4] = {RenderTargets::FxaaWorkCounters.GetUav(),
                                                 RenderTargets::FxaaWorkQueue.GetUav(),
                                                 RenderTargets::FxaaColorQueue.GetUav(), luma.GetUav()};
    const D3D12_CPU_DESCRIPTOR_HANDLE srvs[2] = {target.GetSrv(), luma.GetSrv()};
    // Given luma is read at t1, so only the three queue UAVs are staged. Otherwise this pass also
    // writes the luma at u3 and reads only the target.
    if (useGivenLuma) {
        recorder.SetPipelineState(Pass1GivenLumaPipeline);
        recorder.Transition(luma, kShaderRead);
        recorder.StageDescriptors(kUavTable, 0, 3, uavs);
        recorder.StageDescriptors(kSrvTable, 0, 2, srvs);
    } else {
        recorder.SetPipelineState(Pass1ComputeLumaPipeline);
        recorder.Transition(luma, kUav);
        recorder.StageDescriptors(kUavTable, 0, 4, uavs);
        recorder.StageDescriptors(kSrvTable, 0, 1, srvs);
    }
    recorder.Dispatch(groupsX, groupsY, 1);
}

// Pads both queues to whole groups, writes the indirect records and clears
// the counters for the next quadrant.
void ResolveWork(ComputeRecorder& recorder)
{
    // The barrier before makes pass 1's counts complete, and the one after makes the reset
    // counters visible to the next round's pass 1.
    recorder.SetPipelineState(ResolveWorkPipeline);
    // The records are rewritten on the GPU here, so they must be writable; BlendEdges turns them
    // back into indirect arguments.
    recorder.Transition(IndirectParameters, kUav);
    recorder.InsertUavBarrier(RenderTargets::FxaaWorkCounters);
    const D3D12_CPU_DESCRIPTOR_HANDLE uavs[3] = {IndirectParameters.GetUav(), RenderTargets::FxaaWorkQueue.GetUav(),
                                                 RenderTargets::FxaaWorkCounters.GetUav()};
    recorder.StageDescriptors(kUavTable, 0, 3, uavs);
    recorder.Dispatch(1, 1, 1);
    recorder.InsertUavBarrier(RenderTargets::FxaaWorkCounters);
}

void BlendEdges(ComputeRecorder& recorder, ColorBuffer& target)
{
    recorder.Transition(IndirectParameters, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT);
    recorder.Transition(RenderTargets::FxaaWorkQueue, kShaderRead);
    recorder.Transition(RenderTargets::FxaaColorQueue, kShaderRead);
    recorder.Transition(RenderTargets::LuminanceBuffer, kShaderRead);
    recorder.Transition(target, kUav);

    const D3D12_CPU_DESCRIPTOR_HANDLE uav = target.GetUav();
    const D3D12_CPU_DESCRIPTOR_HANDLE srvs[3] = {RenderTargets::LuminanceBuffer.GetSrv(),
                                                 RenderTargets::FxaaWorkQueue.GetSrv(),
                                                 RenderTargets::FxaaColorQueue.GetSrv()};
    recorder.StageDescriptors(kUavTable, 0, 1, &uav);
    recorder.StageDescriptors(kSrvTable, 0, 3, srvs);

    ID3D12CommandSignature* signature = CommonStates::DispatchIndirectSignature.GetSignature();
    // The horizontal blend uses the record at offset 0 and the vertical blend the next one; Debug
    // swaps in the debug forms of both.
    recorder.SetPipelineState(Debug ? Pass2HorizontalDebugPipeline : Pass2HorizontalPipeline);
    recorder.ExecuteIndirect(signature, IndirectParameters, 0);
    recorder.SetPipelineState(Debug ? Pass2VerticalDebugPipeline : Pass2VerticalPipeline);
    recorder.ExecuteIndirect(signature, IndirectParameters, kIndirectRecordSize);
}

} // namespace

void Initialize()
{
    // Three root parameters and one linear-clamp sampler, shared by all seven pipelines.
    RootSig.Reset(3, 1);
    RootSig[kRootConstants].MakeConstants(0, kRootConstantCount);
    RootSig[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, kUavTableSize);
    RootSig[kSrvTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, kSrvTableSize);
    RootSig.AddStaticSampler(0, CommonStates::LinearClampSampler);
    RootSig.Finalize(L"FXAA");

    s_TypedLoads = Graphics::TypedUavLoadR11G11B10;
    Effects::FinalizeVariant(Pass1ComputeLumaPipeline, RootSig, s_TypedLoads, g_pFxaaPass1ComputeLumaCS,
                             g_pFxaaPass1ComputeLumaPackedCS);
    Effects::FinalizeVariant(Pass1GivenLumaPipeline, RootSig, s_TypedLoads, g_pFxaaPass1GivenLumaCS,
                             g_pFxaaPass1GivenLumaPackedCS);
    Effects::FinalizeCompute(ResolveWorkPipeline, RootSig, g_pFxaaResolveWorkCS);
    Effects::FinalizeVariant(Pass2HorizontalPipeline, RootSig, s_TypedLoads, g_pFxaaPass2HorizontalCS,
                             g_pFxaaPass2HorizontalPackedCS);
    Effects::FinalizeVariant(Pass2VerticalPipeline, RootSig, s_TypedLoads, g_pFxaaPass2VerticalCS,
                             g_pFxaaPass2VerticalPackedCS);
    Effects::FinalizeVariant(Pass2HorizontalDebugPipeline, RootSig, s_TypedLoads, g_pFxaaPass2HorizontalDebugCS,
                             g_pFxaaPass2HorizontalDebugPackedCS);
    Effects::FinalizeVariant(Pass2VerticalDebugPipeline, RootSig, s_TypedLoads, g_pFxaaPass2VerticalDebugCS,
                             g_pFxaaPass2VerticalDebugPackedCS);

    // Both records start as X = 0 with Y = Z = 1, so the blends launch nothing until ResolveWork
    // writes counts.
    const uint32_t initial[kIndirectRecordCount * 3] = {0, 1, 1, 0, 1, 1};
    IndirectParameters.Create(L"FXAA Indirect Parameters", kIndirectRecordCount, kIndirectRecordSize, initial);
}

// Releases only the dispatch records.
void Shutdown() { IndirectParameters.Destroy(); }

void Render(ComputeRecorder& recorder, bool lumaReady)
{
    // Reuses the existing luma only when the caller reports it ready and the setting does not
    // force recomputing it.
    const bool useGivenLuma = lumaReady && !AlwaysRecomputeLogLuma;
    // With typed loads the passes work in place on the main colour buffer; the packed forms use
    // PostEffectsBuffer instead.
    ColorBuffer& target = s_TypedLoads ? RenderTargets::MainColorBuffer : RenderTargets::PostEffectsBuffer;
    const uint32_t width = target.GetWidth();
    const uint32_t height = target.GetHeight();

    recorder.SetRootSignature(RootSig);
    Constants constants = {};
    constants.RcpTextureSize[0] = 1.0f / float(width);
    constants.RcpTextureSize[1] = 1.0f / float(height);
    constants.ContrastThreshold = ContrastThreshold;
    constants.SubpixelRemoval = SubpixelRemoval;
    // Index of the last element of the work queue.
    constants.LastQueueIndex = RenderTargets::FxaaWorkQueue.GetElementCount() - 1;

    // A quadrant of hw x hh pixels never queues more items than the queue's
    // W x H / 4 slots before the padding (pass 1 keeps to its quadrant); an
    // image narrower than 2 pixels has no quadrants at all.
    const uint32_t hw = width >> 1;
    const uint32_t hh = height >> 1;
    if (hw == 0 || hh == 0)
        return;
    const UINT groupsX = GroupsOf8(hw);
    const UINT groupsY = GroupsOf8(hh);

    // The counters are only ever written through their unordered-access view.
    recorder.Transition(RenderTargets::FxaaWorkCounters, kUav);
    // Origins step by hw and hh, so 1920 x 1080 gives x origins 0 and 960 and y origins 0 and 540,
    // for four rounds. An odd width such as 1921 gives x origins 0, 960 and 1920, adding a third
    // column one pixel wide.
    for (uint32_t x0 = 0; x0 < width; x0 += hw) {
        for (uint32_t y0 = 0; y0 < height; y0 += hh) {
            constants.StartPixel[0] = x0;
            constants.StartPixel[1] = y0;
            // Each round resends the full constant block with its own StartPixel.
            recorder.SetRootConstants(kRootConstants, kRootConstantCount, &constants);

            // Pass 1 reads the target and writes both queues, so each round moves them back from
            // the states the previous round's blend left them in.
            recorder.Transition(target, kShaderRead);
            recorder.Transition(RenderTargets::FxaaWorkQueue, kUav);
            recorder.Transition(RenderTargets::FxaaColorQueue, kUav);
            FindEdges(recorder, target, useGivenLuma, groupsX, groupsY);
            ResolveWork(recorder);
            BlendEdges(recorder, target);
            // The next quadrant's first pass reads what this one blended.
            recorder.InsertUavBarrier(target);
        }
    }
}

} // namespace FXAA
