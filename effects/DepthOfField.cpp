/*
 * Records the depth-of-field effect as a chain of compute passes that share one root signature and
 * one constant block: tile classification, prefilter, main blur, an optional median, and a final
 * combine written into the main colour buffer. ClassifyTiles fills three tile queues and copies
 * their counts into IndirectParameters. Every later pass goes through RunQueues or DispatchQueue,
 * which issue one indirect dispatch per queue; between those dispatches only the queue's SRV slot
 * and the pipeline change. Initialize must run before Render to build the root signature, the
 * pipelines and the dispatch records, and Shutdown releases the records. ComputeConstants turns
 * the tuning settings into the block every pass reads at b0.
 */
#include "effects/DepthOfField.h"

#include <algorithm>

#include "CompiledShaders/DoFCombineCS.h"
#include "CompiledShaders/DoFCombineCSLayout.h"
#include "CompiledShaders/DoFDebugBlueCS.h"
#include "CompiledShaders/DoFDebugGreenCS.h"
#include "CompiledShaders/DoFDebugRedCS.h"
#include "CompiledShaders/DoFMainCS.h"
#include "CompiledShaders/DoFMainDebugCS.h"
#include "CompiledShaders/DoFMainFastCS.h"
#include "CompiledShaders/DoFMainFixupCS.h"
#include "CompiledShaders/DoFMedianAlphaCS.h"
#include "CompiledShaders/DoFMedianCS.h"
#include "CompiledShaders/DoFMedianFixupCS.h"
#include "CompiledShaders/DoFPreFilterCS.h"
#include "CompiledShaders/DoFPreFilterFastCS.h"
#include "CompiledShaders/DoFPreFilterFixupCS.h"
#include "CompiledShaders/DoFTileClassifyCS.h"
#include "CompiledShaders/DoFTileCoCCS.h"
#include "CompiledShaders/DoFTileFixupCS.h"
#include "effects/EffectPipelines.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/RenderTargets.h"

namespace DepthOfField {

namespace {
// One label per DebugModeIndex value, in order, so entry 3 names kDebugForegroundAlpha; DebugMode
// below passes all 5.
const char* const kDebugModeLabels[] = {"Off", "Foreground", "Background", "FG Alpha", "CoC"};
} // namespace

BoolVar Enable("Graphics/Depth of Field/Enable", false);
// FocalCenter and FocalRadius become the band FocalMinDist..FocalMaxDist in ComputeConstants; with
// both at the default 0.1 the band runs from 0.0 to 0.2.
NumVar FocalCenter("Graphics/Depth of Field/Focal Center", 0.1f, 0.0f, 1.0f, 0.01f);
NumVar FocalRadius("Graphics/Depth of Field/Focal Radius", 0.1f, 0.0f, 1.0f, 0.01f);
// Divided by the far clip into ForegroundRange: 100 with a far clip of 1000 gives 0.1, and
// RcpForegroundRange becomes 10.
NumVar FgRange("Graphics/Depth of Field/FG Range", 100.0f, 10.0f, 1000.0f, 10.0f);
NumVar AntiSparkle("Graphics/Depth of Field/AntiSparkle", 1.0f, 0.0f, 10.0f, 1.0f);
// Sent inverted as DisablePreFilter; the prefilter passes are dispatched either way.
BoolVar PreFilter("Graphics/Depth of Field/PreFilter", true);
BoolVar MedianFilter("Graphics/Depth of Field/Median Filter", true);
BoolVar MedianAlpha("Graphics/Depth of Field/Median Alpha", false);
// ForceFastPath puts the work queue on the fast shaders, and ForceSlowPath keeps the fast queue on
// the work queue's shaders; any debug view overrides both. With both set, the work queue takes the
// fast forms and the fast queue inherits them, so only fix-up tiles run other shaders.
BoolVar ForceFastPath("Graphics/Depth of Field/Force Fast Path", false);
BoolVar ForceSlowPath("Graphics/Depth of Field/Force Slow Path", false);
EnumVar DebugMode("Graphics/Depth of Field/Debug Mode", kDebugOff, 5, kDebugModeLabels);
// Replaces the final combine with one shader per queue, each drawing that queue's tiles into the
// colour buffer.
BoolVar DebugTiles("Graphics/Depth of Field/Debug Tiles", false);

// Three 12-byte records, written by ClassifyTiles each frame and consumed by every DispatchQueue
// call.
IndirectArgsBuffer IndirectParameters;

namespace {

namespace Layout = CompiledShaderLayout::DoFCombineCS;
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, FocalSpread);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, RcpBufferDim);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, FullDimension);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, HalfDimensionMinusOne);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, TiledDimension);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, InvTiledDimension);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, DebugMode);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, DisablePreFilter);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, ForegroundRange);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, RcpForegroundRange);
CORVADEL_CHECK_SHADER_MEMBER(Layout::CB0, Constants, AntiSparkleFilterStrength);

enum RootParameter : UINT {
    kConstantBuffer = 0, // CB0 at b0
    kSrvTable = 1,       // t0-t5
    kUavTable = 2,       // u0-u2
    kRootConstant = 3    // b1, read by no pass
};
// Each pass stages its inputs from t0 and its queue in the next slot: t3 for prefilter and main,
// t2 for the median, t4 for the combine and t5 for debug tiles, so six slots cover the widest
// case.
constexpr UINT kSrvTableSize = 6;
constexpr UINT kUavTableSize = 3;

// Indexes QueueBuffer, DebugTilesPipeline and the records of IndirectParameters, in the header's
// record order.
enum Queue : uint32_t { kWorkQueue = 0, kFastQueue = 1, kFixupQueue = 2 };

// ComputeConstants rounds tile counts up, so a 1920 x 1080 depth buffer gives 120 x 68 tiles.
constexpr uint32_t kTileSize = 16;
// The classification passes run one thread per tile in groups of 8 x 8.
constexpr uint32_t kTilesPerGroup = 8;
// Bytes in one queue counter; the counter is cleared before classification and later copied into
// the X field of its record.
constexpr uint32_t kCounterSize = 4;
// A radius of 0 is a focal plane: the spread stays finite, beyond anything
// one step of the 16-bit linear depth can tell apart.
constexpr float kMinFocalRadius = 1.0f / 65536.0f;

// The two states used between passes: read as a non-pixel shader resource, or written through a
// UAV.
constexpr D3D12_RESOURCE_STATES kRead = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
constexpr D3D12_RESOURCE_STATES kWrite = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;

ShaderRootSignature RootSig;
ComputePipeline TileCocPipeline;
ComputePipeline TileClassifyPipeline;
ComputePipeline TileFixupPipeline;
ComputePipeline PreFilterPipeline;
ComputePipeline PreFilterFastPipeline;
ComputePipeline PreFilterFixupPipeline;
ComputePipeline MainPipeline;
ComputePipeline MainFastPipeline;
ComputePipeline MainFixupPipeline;
ComputePipeline MainDebugPipeline;
ComputePipeline MedianPipeline;
ComputePipeline MedianAlphaPipeline;
ComputePipeline MedianFixupPipeline;
ComputePipeline CombinePipeline;
ComputePipeline CombineFastPipeline;
// Indexed by Queue, with one debug shader per queue.
ComputePipeline DebugTilesPipeline[kQueueCount];

// Maps a Queue value to its render target; queue must be below kQueueCount, since the index is not
// checked.
StructuredBuffer& QueueBuffer(uint32_t queue)
{
    StructuredBuffer* const queues[kQueueCount] = {&RenderTargets::DofWorkQueue, &RenderTargets::DofFastQueue,
                                                   &RenderTargets::DofFixupQueue};
    return *queues[queue];
}

void StageSrv(ComputeRecorder& recorder, UINT slot, D3D12_CPU_DESCRIPTOR_HANDLE view)
{
    recorder.StageDescriptors(kSrvTable, slot, 1, &view);
}

void StageUav(ComputeRecorder& recorder, UINT slot, D3D12_CPU_DESCRIPTOR_HANDLE view)
{
    recorder.StageDescriptors(kUavTable, slot, 1, &view);
}

// One group per element of the queue, which the pass reads at t<slot>.
void DispatchQueue(ComputeRecorder& recorder, UINT slot, uint32_t queue)
{
    // The record for a queue starts at 12 x queue bytes, so work is at 0, fast at 12 and fix-up at
    // 24. Its X field holds the queue's length, while Y and Z stay at 1.
    StageSrv(recorder, slot, QueueBuffer(queue).GetSrv());
    recorder.ExecuteIndirect(CommonStates::DispatchIndirectSignature.GetSignature(), IndirectParameters,
                             uint64_t(kDispatchRecordSize) * queue);
}

// "DoF Tiling": the two tile buffers, the three queues and their dispatch
// records.
void ClassifyTiles(ComputeRecorder& recorder, ColorBuffer& linearDepth)
{
    // The grid comes from the tile buffer's own size, not from ComputeConstants; the first pass
    // dispatches one group per texel of tiles0.
    ColorBuffer& tiles0 = RenderTargets::DofTileClassification[0];
    ColorBuffer& tiles1 = RenderTargets::DofTileClassification[1];
    const uint32_t tilesWide = tiles0.GetWidth();
    const uint32_t tilesHigh = tiles0.GetHeight();

    // First pass: reads the linear depth and writes tiles0, which the classify pass below reads.
    recorder.Transition(linearDepth, kRead);
    recorder.Transition(tiles0, kWrite);
    recorder.SetPipelineState(TileCocPipeline);
    StageSrv(recorder, 0, linearDepth.GetSrv());
    StageUav(recorder, 0, tiles0.GetUav());
    recorder.Dispatch(tilesWide, tilesHigh);

    // Each frame the counters start at zero before any shader appends, and each is then left
    // writable for the passes that fill the queues.
    for (uint32_t queue = 0; queue < kQueueCount; ++queue) {
        ByteAddressBuffer& counter = QueueBuffer(queue).GetCounterBuffer();
        recorder.FillBuffer(counter, 0, 0, kCounterSize);
        recorder.Transition(counter, kWrite);
    }

    // Classify reads the finished tiles0 and writes tiles1 plus the work and fast queues at u1 and
    // u2. For 120 x 68 tiles that takes 15 x 9 groups of 8 x 8 threads.
    recorder.Transition(tiles0, kRead);
    recorder.Transition(tiles1, kWrite);
    recorder.Transition(RenderTargets::DofWorkQueue, kWrite);
    recorder.Transition(RenderTargets::DofFastQueue, kWrite);
    recorder.SetPipelineState(TileClassifyPipeline);
    StageSrv(recorder, 0, tiles0.GetSrv());
    const D3D12_CPU_DESCRIPTOR_HANDLE classifyUavs[3] = {tiles1.GetUav(), RenderTargets::DofWorkQueue.GetUav(),
                                                         RenderTargets::DofFastQueue.GetUav()};
    recorder.StageDescriptors(kUavTable, 0, 3, classifyUavs);
    recorder.Dispatch2D(tilesWide, tilesHigh, kTilesPerGroup, kTilesPerGroup);

    // The fix-up pass needs tiles1 complete, which is why it runs as its own pass after classify;
    // it appends only to the fix-up queue.
    recorder.Transition(tiles1, kRead);
    recorder.Transition(RenderTargets::DofFixupQueue, kWrite);
    recorder.SetPipelineState(TileFixupPipeline);
    StageSrv(recorder, 0, tiles1.GetSrv());
    StageUav(recorder, 0, RenderTargets::DofFixupQueue.GetUav());
    recorder.Dispatch2D(tilesWide, tilesHigh, kTilesPerGroup, kTilesPerGroup);

    for (uint32_t queue = 0; queue < kQueueCount; ++queue) {
        // For each queue, the 4-byte count lands in the X field of its record while the 1s written
        // at Initialize remain in Y and Z. A queue of n tiles therefore launches n groups, and an
        // empty queue launches none.
        StructuredBuffer& buffer = QueueBuffer(queue);
        recorder.Transition(buffer, kRead);
        recorder.Transition(IndirectParameters, D3D12_RESOURCE_STATE_COPY_DEST);
        recorder.Transition(buffer.GetCounterBuffer(), D3D12_RESOURCE_STATE_COPY_SOURCE);
        recorder.CopyBufferRange(IndirectParameters, uint64_t(kDispatchRecordSize) * queue, buffer.GetCounterBuffer(),
                                 0, kCounterSize);
    }
    // Every later DispatchQueue this frame reads these records.
    recorder.Transition(IndirectParameters, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT);
}

// The work queue's pipeline stays bound for the fast queue when the fast
// forms are not to be taken.
void RunQueues(ComputeRecorder& recorder, UINT queueSlot, const ComputePipeline& work, const ComputePipeline& fast,
               bool fastQueueTakesFast, const ComputePipeline& fixup)
{
    // Runs work, fast and fix-up in that order over the same staged inputs and outputs; only the
    // queue view at queueSlot and the pipeline change between the three dispatches.
    recorder.SetPipelineState(work);
    DispatchQueue(recorder, queueSlot, kWorkQueue);
    if (fastQueueTakesFast)
        recorder.SetPipelineState(fast);
    DispatchQueue(recorder, queueSlot, kFastQueue);
    recorder.SetPipelineState(fixup);
    DispatchQueue(recorder, queueSlot, kFixupQueue);
}

} // namespace

// Reads the settings at call time, so any change shows in the next Render.
Constants ComputeConstants(uint32_t width, uint32_t height, float farClip)
{
    const float center = FocalCenter;
    const float radius = FocalRadius;
    const uint32_t tilesWide = (width + kTileSize - 1) / kTileSize;
    const uint32_t tilesHigh = (height + kTileSize - 1) / kTileSize;
    const float range = FgRange;

    Constants c = {};
    c.FocusCenter = center;
    // A radius of 0.1 gives a spread of 10; a radius of 0 is clamped to 1/65536, giving 65536
    // instead of infinity.
    c.FocalSpread = 1.0f / std::max(radius, kMinFocalRadius);
    c.FocalMinDist = center - radius;
    c.FocalMaxDist = center + radius;
    c.RcpBufferDim[0] = 1.0f / float(width);
    c.RcpBufferDim[1] = 1.0f / float(height);
    c.FullDimension[0] = width;
    c.FullDimension[1] = height;
    // Half the size rounded up, minus one: a width of 1921 gives 960, and 1920 gives 959.
    c.HalfDimensionMinusOne[0] = ((width + 1) >> 1) - 1;
    c.HalfDimensionMinusOne[1] = ((height + 1) >> 1) - 1;
    c.TiledDimension[0] = tilesWide;
    c.TiledDimension[1] = tilesHigh;
    c.InvTiledDimension[0] = 1.0f / float(tilesWide);
    c.InvTiledDimension[1] = 1.0f / float(tilesHigh);
    // The enum's int value reinterpreted as unsigned; the values 0..4 keep their numbers.
    c.DebugMode = uint32_t(int32_t(DebugMode));
    c.DisablePreFilter = PreFilter ? 0 : 1;
    // FgRange 100 with a far clip of 500 gives 0.2 here and a reciprocal of 5 below.
    c.ForegroundRange = range / farClip;
    c.RcpForegroundRange = farClip / range;
    c.AntiSparkleFilterStrength = AntiSparkle;
    return c;
}

void Initialize()
{
    // Four root parameters and three static samplers, shared by every pipeline built below.
    RootSig.Reset(4, 3);
    RootSig[kConstantBuffer].MakeConstantBuffer(0);
    RootSig[kSrvTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, kSrvTableSize);
    RootSig[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, kUavTableSize);
    RootSig[kRootConstant].MakeConstants(1, 1);
    RootSig.AddStaticSampler(0, CommonStates::PointBorderSampler);
    RootSig.AddStaticSampler(1, CommonStates::PointClampSampler);
    RootSig.AddStaticSampler(2, CommonStates::LinearClampSampler);
    RootSig.Finalize(L"Depth of Field");

    Effects::FinalizeCompute(TileCocPipeline, RootSig, g_pDoFTileCoCCS);
    Effects::FinalizeCompute(TileClassifyPipeline, RootSig, g_pDoFTileClassifyCS);
    Effects::FinalizeCompute(TileFixupPipeline, RootSig, g_pDoFTileFixupCS);
    Effects::FinalizeCompute(PreFilterPipeline, RootSig, g_pDoFPreFilterCS);
    Effects::FinalizeCompute(PreFilterFastPipeline, RootSig, g_pDoFPreFilterFastCS);
    Effects::FinalizeCompute(PreFilterFixupPipeline, RootSig, g_pDoFPreFilterFixupCS);
    Effects::FinalizeCompute(MainPipeline, RootSig, g_pDoFMainCS);
    Effects::FinalizeCompute(MainFastPipeline, RootSig, g_pDoFMainFastCS);
    Effects::FinalizeCompute(MainFixupPipeline, RootSig, g_pDoFMainFixupCS);
    Effects::FinalizeCompute(MainDebugPipeline, RootSig, g_pDoFMainDebugCS);
    Effects::FinalizeCompute(MedianPipeline, RootSig, g_pDoFMedianCS);
    Effects::FinalizeCompute(MedianAlphaPipeline, RootSig, g_pDoFMedianAlphaCS);
    Effects::FinalizeCompute(MedianFixupPipeline, RootSig, g_pDoFMedianFixupCS);
    // The combine loads the colour in place, which needs typed loads of
    // R11G11B10; without them the effect turns itself off instead.
    Effects::FinalizeCompute(CombinePipeline, RootSig, g_pDoFCombineCS);
    // Built from the same compiled shader as CombinePipeline, so the two combine dispatches differ
    // only in the queue they read.
    Effects::FinalizeCompute(CombineFastPipeline, RootSig, g_pDoFCombineCS);
    // One pipeline per queue, in Queue order; Render binds each one before dispatching that queue.
    Effects::FinalizeCompute(DebugTilesPipeline[kWorkQueue], RootSig, g_pDoFDebugRedCS);
    Effects::FinalizeCompute(DebugTilesPipeline[kFastQueue], RootSig, g_pDoFDebugGreenCS);
    Effects::FinalizeCompute(DebugTilesPipeline[kFixupQueue], RootSig, g_pDoFDebugBlueCS);

    // Each of the three records starts as X = 0 groups with Y = Z = 1, so any dispatch through
    // them before ClassifyTiles writes a count launches nothing.
    const uint32_t initial[kQueueCount * 3] = {0, 1, 1, 0, 1, 1, 0, 1, 1};
    IndirectParameters.Create(L"DoF Indirect Parameters", kQueueCount, kDispatchRecordSize, initial);
}

// Releases the dispatch records only; the pipelines and the root signature stay.
void Shutdown() { IndirectParameters.Destroy(); }

void Render(CommandRecorder& baseRecorder, float /*nearClip*/, float farClip)
{
    if (!Graphics::TypedUavLoadR11G11B10) {
        Enable = false;
        return;
    }

    ComputeRecorder& recorder = baseRecorder.GetComputeRecorder();
    // The depth buffer alternates by frame: even frames read LinearDepth[0] and odd frames read
    // LinearDepth[1].
    ColorBuffer& linearDepth = RenderTargets::LinearDepth[Graphics::GetFrameCount() & 1];
    ColorBuffer& color = RenderTargets::MainColorBuffer;
    // The classification written by the classify pass, which is also the one the fix-up pass read.
    ColorBuffer& tiles = RenderTargets::DofTileClassification[1];
    ColorBuffer& presort = RenderTargets::DofPresortBuffer;
    ColorBuffer& prefilter = RenderTargets::DofPrefilterBuffer;
    // Any debug mode clears both fast flags. The main pass then runs MainDebugPipeline on the work
    // queue, the fast queue inherits it, and only fix-up tiles keep MainFixupPipeline.
    const bool debugView = int32_t(DebugMode) != kDebugOff;
    const bool workTakesFast = ForceFastPath && !debugView;
    const bool fastTakesFast = !ForceSlowPath && !debugView;

    recorder.SetRootSignature(RootSig);
    // Sized from the depth buffer, set once at b0 and read by every pass below.
    const Constants constants = ComputeConstants(linearDepth.GetWidth(), linearDepth.GetHeight(), farClip);
    recorder.SetConstantBuffer(kConstantBuffer, &constants, sizeof(constants));

    ClassifyTiles(recorder, linearDepth);

    // "DoF PreFilter"
    recorder.Transition(color, kRead);
    // The prefilter reads depth at t0, tiles at t1 and colour at t2, with its queue at t3, and
    // writes the presort and prefilter buffers.
    recorder.Transition(presort, kWrite);
    recorder.Transition(prefilter, kWrite);
    const D3D12_CPU_DESCRIPTOR_HANDLE prefilterSrvs[3] = {linearDepth.GetSrv(), tiles.GetSrv(), color.GetSrv()};
    recorder.StageDescriptors(kSrvTable, 0, 3, prefilterSrvs);
    const D3D12_CPU_DESCRIPTOR_HANDLE prefilterUavs[2] = {presort.GetUav(), prefilter.GetUav()};
    recorder.StageDescriptors(kUavTable, 0, 2, prefilterUavs);
    RunQueues(recorder, 3, workTakesFast ? PreFilterFastPipeline : PreFilterPipeline, PreFilterFastPipeline,
              fastTakesFast, PreFilterFixupPipeline);

    // "DoF Main Pass"; the presort values are read as well as the colour.
    ColorBuffer* blur = RenderTargets::DofBlurColor;
    ColorBuffer* alpha = RenderTargets::DofForegroundAlpha;
    recorder.Transition(prefilter, kRead);
    recorder.Transition(presort, kRead);
    recorder.Transition(blur[0], kWrite);
    recorder.Transition(alpha[0], kWrite);
    // The main pass reads prefilter at t0, presort at t1 and tiles at t2, with its queue at t3,
    // and writes blur[0] and alpha[0].
    const D3D12_CPU_DESCRIPTOR_HANDLE mainSrvs[3] = {prefilter.GetSrv(), presort.GetSrv(), tiles.GetSrv()};
    recorder.StageDescriptors(kSrvTable, 0, 3, mainSrvs);
    const D3D12_CPU_DESCRIPTOR_HANDLE mainUavs[2] = {blur[0].GetUav(), alpha[0].GetUav()};
    recorder.StageDescriptors(kUavTable, 0, 2, mainUavs);
    // The fast form when forced, the debug form in any debug view, and otherwise the regular one.
    const ComputePipeline& mainWork = workTakesFast ? MainFastPipeline : debugView ? MainDebugPipeline : MainPipeline;
    RunQueues(recorder, 3, mainWork, MainFastPipeline, fastTakesFast, MainFixupPipeline);

    // "DoF Median Pass"
    recorder.Transition(blur[0], D3D12_RESOURCE_STATE_GENERIC_READ);
    // Generic read lets both the median and the combine read the main pass's output without
    // another transition.
    recorder.Transition(alpha[0], D3D12_RESOURCE_STATE_GENERIC_READ);
    // Read once so that the combine below takes its source from the same decision.
    const bool median = MedianFilter;
    if (median) {
        recorder.Transition(blur[1], kWrite);
        recorder.Transition(alpha[1], kWrite);
        const D3D12_CPU_DESCRIPTOR_HANDLE medianSrvs[2] = {blur[0].GetSrv(), alpha[0].GetSrv()};
        recorder.StageDescriptors(kSrvTable, 0, 2, medianSrvs);
        const D3D12_CPU_DESCRIPTOR_HANDLE medianUavs[2] = {blur[1].GetUav(), alpha[1].GetUav()};
        recorder.StageDescriptors(kUavTable, 0, 2, medianUavs);
        const ComputePipeline& medianPipeline = MedianAlpha ? MedianAlphaPipeline : MedianPipeline;
        // The work and fast queues share the chosen median pipeline, since fastQueueTakesFast is
        // false and both pipeline arguments match; the queue sits at t2.
        RunQueues(recorder, 2, medianPipeline, medianPipeline, false, MedianFixupPipeline);
        recorder.Transition(blur[1], kRead);
        recorder.Transition(alpha[1], kRead);
    }

    // "DoF Final Combine"
    recorder.Transition(color, kWrite);
    // Both the combine and the debug tiles write the colour in place at u0.
    StageUav(recorder, 0, color.GetUav());
    if (DebugTiles) {
        for (uint32_t queue = 0; queue < kQueueCount; ++queue) {
            recorder.SetPipelineState(DebugTilesPipeline[queue]);
            // The queue goes at t5, and every queue, fix-up included, is drawn by its own
            // pipeline.
            DispatchQueue(recorder, 5, queue);
        }
    } else {
        // Slot 1 holds the median's output when the median ran; otherwise the main pass's slot 0
        // is used.
        const uint32_t source = median ? 1 : 0;
        const D3D12_CPU_DESCRIPTOR_HANDLE combineSrvs[4] = {blur[source].GetSrv(), alpha[source].GetSrv(),
                                                            tiles.GetSrv(), linearDepth.GetSrv()};
        recorder.StageDescriptors(kSrvTable, 0, 4, combineSrvs);
        // Fix-up tiles are in focus: their colour stays as it is.
        recorder.SetPipelineState(CombinePipeline);
        // The combine reads blur at t0, alpha at t1, tiles at t2 and depth at t3, with its queue
        // at t4.
        DispatchQueue(recorder, 4, kWorkQueue);
        recorder.SetPipelineState(CombineFastPipeline);
        DispatchQueue(recorder, 4, kFastQueue);
    }
    // Makes the combine's colour writes complete before any later work on the colour buffer.
    recorder.InsertUavBarrier(color);
}

} // namespace DepthOfField
