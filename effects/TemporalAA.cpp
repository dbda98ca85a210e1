/*
 * Keeps the per-frame sub-pixel jitter and the frame parity, which chooses which of each pair of
 * history and linear-depth targets a frame writes. Update must run once per frame before the
 * jitter or parity is read, including by SSAO. Resolve first clears both histories whenever Enable
 * turns on or a reset is requested. It then reprojects the history written last frame into this
 * frame's history, and sharpens or copies that back into the main colour buffer. Initialize builds
 * the root signature and pipelines and restarts the jitter state.
 */
#include "effects/TemporalAA.h"

#include "CompiledShaders/TemporalAACopyCS.h"
#include "CompiledShaders/TemporalAAMinMaxCS.h"
#include "CompiledShaders/TemporalAAResolveCS.h"
#include "CompiledShaders/TemporalAASharpenCS.h"
#include "effects/EffectPipelines.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/RenderTargets.h"

namespace TemporalAA {

BoolVar Enable("Graphics/AA/TAA/Enable", false);
NumVar Sharpness("Graphics/AA/TAA/Sharpness", 0.5f, 0.0f, 1.0f, 0.25f);
NumVar TemporalBlendFactor("Graphics/AA/TAA/Blend Factor", 1.0f, 0.0f, 1.0f, 0.01f);
// Bounds and step are exponents: 1 to 1024 pixels per frame. The limits are
// speeds, so they are stored as exponents 0 and 10; an exponent of 1024
// would overflow a float.
ExpVar TemporalSpeedLimit("Graphics/AA/TAA/Speed Limit", 64.0f, 0.0f, 10.0f, 1.0f);
// Handled and cleared by the next Resolve, whether or not TAA is enabled.
BoolVar TriggerReset("Graphics/AA/TAA/Reset", false);

namespace {

// A different layout from SSAO's root signature; the tables here hold ten descriptors each.
enum RootParameter : UINT {
    kRootConstants = 0, // b0
    kSrvTable = 1,      // t0-t9
    kUavTable = 2,      // u0-u9
    kConstantBuffer = 3 // b1
};
constexpr UINT kRootConstantCount = 4;
constexpr UINT kTableSize = 10;

// Below this the sharpen pass would change nothing worth its cost.
constexpr float kMinSharpness = 0.001f;

// Jitter repeats every eight frames, indexed by frameIndex modulo 8.
constexpr uint32_t kJitterSteps = 8;
// The radical inverses of 0 to 7 in bases 2 and 3.
constexpr float kHaltonJitterTable[kJitterSteps][2] = {
    {0.0f, 0.0f},          {1.0f / 2, 1.0f / 3}, {1.0f / 4, 2.0f / 3}, {3.0f / 4, 1.0f / 9},
    {1.0f / 8, 4.0f / 9}, {5.0f / 8, 7.0f / 9}, {3.0f / 8, 2.0f / 9}, {7.0f / 8, 5.0f / 9}};

// Layout of the resolve shader's b1; Unused pads it to 32 bytes and is zeroed by the initialiser.
struct ResolveConstants {
    float RcpBufferDim[2];
    float TemporalBlendFactor;
    float RcpSpeedLimiter;
    float ViewportJitter[2];
    float Unused[2];
};
static_assert(sizeof(ResolveConstants) == 32, "the resolve shader's constant buffer");

ShaderRootSignature RootSig;
ComputePipeline ResolvePipeline;
ComputePipeline SharpenPipeline;
ComputePipeline CopyPipeline;
ComputePipeline MinMaxPipeline;

uint32_t FrameIndex = 0;
// frameIndex & 1, so consecutive frames alternate between 0 and 1.
uint32_t FrameParity = 0;
float JitterX = 0.5f;
float JitterY = 0.5f;
float JitterDeltaX = 0.0f;
float JitterDeltaY = 0.0f;
// The Enable value seen by the last Resolve, so a change between frames can be detected.
bool LastEnable = false;

UINT GroupsOf(uint32_t size, uint32_t groupSize) { return (size + groupSize - 1) / groupSize; }

void ClearBothHistories(CommandRecorder& baseRecorder)
{
    GraphicsRecorder& recorder = baseRecorder.GetGraphicsRecorder();
    recorder.Transition(RenderTargets::TemporalColor[0], D3D12_RESOURCE_STATE_RENDER_TARGET);
    recorder.Transition(RenderTargets::TemporalColor[1], D3D12_RESOURCE_STATE_RENDER_TARGET, true);
    recorder.ClearColor(RenderTargets::TemporalColor[0]);
    recorder.ClearColor(RenderTargets::TemporalColor[1]);
}

void SharpenOrCopy(ComputeRecorder& recorder)
{
    ColorBuffer& color = RenderTargets::MainColorBuffer;
    // The history the resolve just wrote this frame.
    ColorBuffer& history = RenderTargets::TemporalColor[1 - FrameParity];

    recorder.Transition(color, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    recorder.Transition(history, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.SetPipelineState(Sharpness >= kMinSharpness ? SharpenPipeline : CopyPipeline);
    // The default sharpness of 0.5 gives {1.5, 0.125}; the copy pipeline receives them too.
    const float weights[2] = {Sharpness + 1.0f, Sharpness * 0.25f};
    recorder.SetRootConstants(kRootConstants, 2, weights);
    const D3D12_CPU_DESCRIPTOR_HANDLE historyView = history.GetSrv();
    const D3D12_CPU_DESCRIPTOR_HANDLE colorView = color.GetUav(0);
    recorder.StageDescriptors(kSrvTable, 0, 1, &historyView);
    recorder.StageDescriptors(kUavTable, 0, 1, &colorView);
    recorder.Dispatch(GroupsOf(color.GetWidth(), 8), GroupsOf(color.GetHeight(), 8));
}

} // namespace

void Initialize()
{
    RootSig.Reset(4, 2);
    RootSig[kRootConstants].MakeConstants(0, kRootConstantCount);
    RootSig[kSrvTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, kTableSize);
    RootSig[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, kTableSize);
    RootSig[kConstantBuffer].MakeConstantBuffer(1);
    RootSig.AddStaticSampler(0, CommonStates::LinearBorderSampler);
    RootSig.AddStaticSampler(1, CommonStates::PointBorderSampler);
    RootSig.Finalize(L"Temporal RS");

    Effects::FinalizeCompute(ResolvePipeline, RootSig, g_pTemporalAAResolveCS);
    Effects::FinalizeCompute(SharpenPipeline, RootSig, g_pTemporalAASharpenCS);
    Effects::FinalizeCompute(CopyPipeline, RootSig, g_pTemporalAACopyCS);
    Effects::FinalizeCompute(MinMaxPipeline, RootSig, g_pTemporalAAMinMaxCS);

    // A start after a shutdown begins from the first frame's jitter too.
    FrameIndex = 0;
    FrameParity = 0;
    JitterX = 0.5f;
    JitterY = 0.5f;
    JitterDeltaX = 0.0f;
    JitterDeltaY = 0.0f;
    LastEnable = false;
}

// Example: after frame 8 (jitter 0, 0), frame 9 takes table entry 1, (0.5, 1/3). The parity
// becomes 1 and the delta is (-0.5, -1/3). While disabled the jitter stays at 0.5, so the delta is
// non-zero only on the frame that toggles it.
void Update(uint32_t frameIndex)
{
    const float previousX = JitterX;
    const float previousY = JitterY;
    FrameIndex = frameIndex;
    FrameParity = frameIndex & 1;
    if (Enable) {
        JitterX = kHaltonJitterTable[frameIndex % kJitterSteps][0];
        JitterY = kHaltonJitterTable[frameIndex % kJitterSteps][1];
    } else {
        JitterX = 0.5f;
        JitterY = 0.5f;
    }
    JitterDeltaX = previousX - JitterX;
    JitterDeltaY = previousY - JitterY;
}

void GetJitter(float& jitterX, float& jitterY)
{
    jitterX = JitterX;
    jitterY = JitterY;
}

void GetJitterDelta(float& deltaX, float& deltaY)
{
    deltaX = JitterDeltaX;
    deltaY = JitterDeltaY;
}

uint32_t GetFrameParity() { return FrameParity; }

void ClearHistoryBuffers(CommandRecorder& recorder)
{
    if (Enable)
        ClearBothHistories(recorder);
}

void Resolve(CommandRecorder& baseRecorder)
{
    // Turning TAA off only records the change; the histories are cleared on the next turn-on,
    // before they are read.
    if (Enable != LastEnable || TriggerReset) {
        if (Enable)
            ClearBothHistories(baseRecorder);
        LastEnable = Enable;
        TriggerReset = false;
    }
    if (!Enable)
        return;

    ResolveImage(baseRecorder);
    SharpenOrCopy(baseRecorder.GetComputeRecorder());
}

void ResolveImage(CommandRecorder& baseRecorder)
{
    ComputeRecorder& recorder = baseRecorder.GetComputeRecorder();
    ColorBuffer& color = RenderTargets::MainColorBuffer;
    ColorBuffer& velocity = RenderTargets::MotionVectorBuffer;
    // Last frame had the other parity and wrote TemporalColor[this parity], so that buffer is now
    // read. History indices run opposite to the linear-depth indices.
    ColorBuffer& previousHistory = RenderTargets::TemporalColor[FrameParity];
    ColorBuffer& history = RenderTargets::TemporalColor[1 - FrameParity];
    ColorBuffer& depth = RenderTargets::LinearDepth[FrameParity];
    ColorBuffer& previousDepth = RenderTargets::LinearDepth[1 - FrameParity];
    const uint32_t width = color.GetWidth();
    const uint32_t height = color.GetHeight();

    recorder.SetRootSignature(RootSig);
    recorder.SetPipelineState(ResolvePipeline);

    ResolveConstants constants = {};
    constants.RcpBufferDim[0] = 1.0f / static_cast<float>(width);
    constants.RcpBufferDim[1] = 1.0f / static_cast<float>(height);
    constants.TemporalBlendFactor = TemporalBlendFactor;
    // The reciprocal of the speed limit's current value.
    constants.RcpSpeedLimiter = 1.0f / TemporalSpeedLimit.GetValue();
    // The shader receives the change in jitter since the last frame, not the absolute offset.
    constants.ViewportJitter[0] = JitterDeltaX;
    constants.ViewportJitter[1] = JitterDeltaY;
    recorder.SetConstantBuffer(kConstantBuffer, &constants, sizeof(constants));

    recorder.Transition(velocity, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(color, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(previousHistory, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(depth, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(previousDepth, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    recorder.Transition(history, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);

    const D3D12_CPU_DESCRIPTOR_HANDLE sources[5] = {velocity.GetSrv(), color.GetSrv(), previousHistory.GetSrv(),
                                                    depth.GetSrv(), previousDepth.GetSrv()};
    const D3D12_CPU_DESCRIPTOR_HANDLE target = history.GetUav();
    recorder.StageDescriptors(kSrvTable, 0, 5, sources);
    recorder.StageDescriptors(kUavTable, 0, 1, &target);
    // 16 x 8 groups: a 1920 x 1080 buffer takes 120 x 135.
    recorder.Dispatch(GroupsOf(width, 16), GroupsOf(height, 8));
}

} // namespace TemporalAA
