/*
 * Computes HDR exposure on the GPU. ExtractLuma writes a luma buffer from the main colour and the
 * current exposure. UpdateExposure then histograms that luma and runs a one-group adaptation that
 * rewrites ExposureBuffer. With adaptive exposure off, UpdateExposure instead writes a fixed state
 * from HdrExposure and skips both passes. InitializeExposurePipelines must build the pipelines on
 * the post-effects root signature first, and when adaptation is on ExtractLuma must run before
 * UpdateExposure, since the histogram reads its output.
 */
#include <cstdint>

#include "effects/EffectPipelines.h"
#include "effects/PostEffects.h"
#include "effects/PostEffectsInternal.h"

#include "CompiledShaders/AdaptExposureCS.h"
#include "CompiledShaders/DebugDrawHistogramCS.h"
#include "CompiledShaders/ExtractLumaCS.h"
#include "CompiledShaders/HistogramLumaCS.h"
#include "engine/resources/RenderTargets.h"

namespace PostEffects {

// When off, UpdateExposure writes a fixed state from HdrExposure and runs neither the histogram
// nor the adaptation.
BoolVar HdrAdaptiveExposure("Graphics/HDR/Adaptive Exposure", true);
ExpVar HdrExposure("Graphics/HDR/Exposure", 2.0f, -8.0f, 8.0f, 0.25f);
// Min and max bound the adaptation through AdaptationConstants.
ExpVar HdrMinExposure("Graphics/HDR/Min Exposure", 1.0f / 64.0f, -8.0f, 0.0f, 0.25f);
ExpVar HdrMaxExposure("Graphics/HDR/Max Exposure", 64.0f, 0.0f, 8.0f, 0.25f);
NumVar HdrKey("Graphics/HDR/Key", 0.08f, 0.01f, 0.99f, 0.01f);
NumVar HdrAdaptationRate("Graphics/HDR/Adaptation Rate", 0.05f, 0.01f, 1.0f, 0.01f);
BoolVar HdrDrawHistogram("Graphics/HDR/Draw Histogram", false);

ComputePipeline DebugHistogramPipeline;

namespace {

// A histogram group counts a band this many texels wide and high.
constexpr uint32_t kHistogramBandWidth = 16;
constexpr uint32_t kHistogramBandHeight = 384;

// Read by the adaptation at b1; the shader reads the first 20 bytes.
struct alignas(16) AdaptationConstants {
    float TargetLuminance;
    float AdaptationRate;
    float MinExposure;
    float MaxExposure;
    uint32_t PixelCount;
    uint32_t Unused[3];
};
static_assert(sizeof(AdaptationConstants) == 32);

ComputePipeline ExtractLumaPipeline;
ComputePipeline HistogramPipeline;
ComputePipeline AdaptExposurePipeline;

} // namespace

void InitializeExposurePipelines()
{
    Effects::FinalizeCompute(ExtractLumaPipeline, RootSig, g_pExtractLumaCS);
    Effects::FinalizeCompute(HistogramPipeline, RootSig, g_pHistogramLumaCS);
    Effects::FinalizeCompute(AdaptExposurePipeline, RootSig, g_pAdaptExposureCS);
    Effects::FinalizeCompute(DebugHistogramPipeline, RootSig, g_pDebugDrawHistogramCS);
}

void ExtractLuma(ComputeRecorder& recorder)
{
    ColorBuffer& luma = RenderTargets::LumaBuffer;
    recorder.Transition(luma, kUav);
    recorder.Transition(ExposureBuffer, kShaderRead);

    // Reciprocal luma size as two root constants, for example 1/480 and 1/270 for a 480 x 270
    // buffer.
    const float constants[2] = {1.0f / luma.GetWidth(), 1.0f / luma.GetHeight()};
    recorder.SetRootConstants(kRootConstants, 2, constants);

    const D3D12_CPU_DESCRIPTOR_HANDLE uav = luma.GetUav();
    // Reads ExposureBuffer as it stands, so when run before UpdateExposure it sees the result of
    // the previous update.
    const D3D12_CPU_DESCRIPTOR_HANDLE srvs[2] = {RenderTargets::MainColorBuffer.GetSrv(), ExposureBuffer.GetSrv()};
    recorder.StageDescriptors(kUavTable, 0, 1, &uav);
    recorder.StageDescriptors(kSrvTable, 0, 2, srvs);

    recorder.SetPipelineState(ExtractLumaPipeline);
    recorder.Dispatch(GroupsOf8(luma.GetWidth()), GroupsOf8(luma.GetHeight()));
}

void UpdateExposure(ComputeRecorder& recorder)
{
    if (!HdrAdaptiveExposure) {
        const float e = HdrExposure.GetValue();
        // Eight floats: e, 1/e, e, then fixed values; e = 2 gives 2, 0.5, 2 and so on. The early
        // return skips the histogram and the adaptation.
        const float fixedState[8] = {e, 1.0f / e, e, 0.0f, -12.0f, 4.0f, 16.0f, 1.0f / 16.0f};
        recorder.WriteBuffer(ExposureBuffer, 0, fixedState, sizeof(fixedState));
        recorder.Transition(ExposureBuffer, kShaderRead);
        return;
    }

    ColorBuffer& luma = RenderTargets::LumaBuffer;
    ByteAddressBuffer& histogram = RenderTargets::HistogramBuffer;

    // The clear is recorded at once, so the barrier must be too.
    recorder.Transition(histogram, kUav, true);
    // Cleared on every adaptive frame before the histogram pass writes into it.
    recorder.ClearUav(histogram);
    recorder.Transition(luma, kShaderRead);

    const D3D12_CPU_DESCRIPTOR_HANDLE histogramUav = histogram.GetUav();
    const D3D12_CPU_DESCRIPTOR_HANDLE lumaSrv = luma.GetSrv();
    recorder.StageDescriptors(kUavTable, 0, 1, &histogramUav);
    recorder.StageDescriptors(kSrvTable, 0, 1, &lumaSrv);
    recorder.SetPipelineState(HistogramPipeline);
    // One group per 16 x 384 band, rounded up: a 480 x 270 luma buffer gives 30 x 1 groups.
    recorder.Dispatch((luma.GetWidth() + kHistogramBandWidth - 1) / kHistogramBandWidth,
                      (luma.GetHeight() + kHistogramBandHeight - 1) / kHistogramBandHeight);

    recorder.Transition(histogram, kShaderRead);
    recorder.Transition(ExposureBuffer, kUav);
    const D3D12_CPU_DESCRIPTOR_HANDLE exposureUav = ExposureBuffer.GetUav();
    const D3D12_CPU_DESCRIPTOR_HANDLE histogramSrv = histogram.GetSrv();
    recorder.StageDescriptors(kUavTable, 0, 1, &exposureUav);
    recorder.StageDescriptors(kSrvTable, 0, 1, &histogramSrv);

    AdaptationConstants constants = {};
    constants.TargetLuminance = HdrKey;
    constants.AdaptationRate = HdrAdaptationRate;
    constants.MinExposure = HdrMinExposure.GetValue();
    constants.MaxExposure = HdrMaxExposure.GetValue();
    // Texel count of the luma buffer; 480 x 270 gives 129600.
    constants.PixelCount = luma.GetWidth() * luma.GetHeight();
    recorder.SetConstantBuffer(kConstantBuffer, &constants, sizeof(constants));

    recorder.SetPipelineState(AdaptExposurePipeline);
    // A single group reads the whole histogram and writes the new exposure state.
    recorder.Dispatch(1, 1, 1);
    recorder.Transition(ExposureBuffer, kShaderRead);
}

} // namespace PostEffects
