/*
 * Produces bloom from the main colour buffer with six compute pipelines on the shared effect root
 * signature. GenerateBloom extracts bright texels into level 1 and the luma buffer, then
 * down-samples level 1 into further levels in one dispatch. It then walks from the smallest level
 * back up, each UpsampleBlurBloom call blurring a level together with the blurred result of the
 * level below. BloomBuffers holds one pair per level: index 0 is the down-sampled image and index
 * 1 its blurred result, so the chain ends in the second buffer of level 1.
 * InitializeBloomPipelines must run before GenerateBloom.
 */
#include <cstdint>

#include "effects/EffectPipelines.h"
#include "effects/PostEffects.h"
#include "effects/PostEffectsInternal.h"

#include "CompiledShaders/BlurBloomCS.h"
#include "CompiledShaders/BloomExtractCS.h"
#include "CompiledShaders/BloomExtractLumaCS.h"
#include "CompiledShaders/DownsampleBloomFourCS.h"
#include "CompiledShaders/DownsampleBloomTwoCS.h"
#include "CompiledShaders/UpsampleBlurBloomCS.h"
#include "engine/resources/RenderTargets.h"

namespace PostEffects {

BoolVar BloomEnable("Graphics/Bloom/Enable", true);
NumVar BloomThreshold("Graphics/Bloom/Threshold", 4.0f, 0.0f, 8.0f, 0.1f);
NumVar BloomStrength("Graphics/Bloom/Strength", 0.1f, 0.0f, 2.0f, 0.05f);
NumVar BloomScatter("Graphics/Bloom/Scatter", 0.65f, 0.0f, 1.0f, 0.05f);
BoolVar BloomHighQuality("Graphics/Bloom/High Quality", true);

namespace {

// The reduced chain blurs three levels instead of five, so each keeps less
// of the one below.
constexpr float kReducedScatterScale = 2.0f * 0.33333334f;

ComputePipeline BloomExtractLumaPipeline;
ComputePipeline BloomExtractPipeline;
ComputePipeline DownsampleBloomFourPipeline;
ComputePipeline DownsampleBloomTwoPipeline;
ComputePipeline BlurBloomPipeline;
ComputePipeline UpsampleBlurBloomPipeline;

// Levels count from 1: level 1 is BloomBuffers[0][0], and level 5 is BloomBuffers[4][0].
ColorBuffer& BloomA(uint32_t level) { return RenderTargets::BloomBuffers[level - 1][0]; }

// The blurred result of the level whose down-sampled image is `higher`.
ColorBuffer& BloomResultOf(ColorBuffer& higher)
{
    // Pairs are matched by address: BloomA(3), which is BloomBuffers[2][0], yields
    // BloomBuffers[2][1]. A buffer that is not the first of any pair falls back to level 1's
    // result.
    for (ColorBuffer(&level)[2] : RenderTargets::BloomBuffers) {
        if (&level[0] == &higher)
            return level[1];
    }
    return RenderTargets::BloomBuffers[0][1];
}

} // namespace

void InitializeBloomPipelines()
{
    Effects::FinalizeCompute(BloomExtractLumaPipeline, RootSig, g_pBloomExtractLumaCS);
    Effects::FinalizeCompute(BloomExtractPipeline, RootSig, g_pBloomExtractCS);
    Effects::FinalizeCompute(DownsampleBloomFourPipeline, RootSig, g_pDownsampleBloomFourCS);
    Effects::FinalizeCompute(DownsampleBloomTwoPipeline, RootSig, g_pDownsampleBloomTwoCS);
    Effects::FinalizeCompute(BlurBloomPipeline, RootSig, g_pBlurBloomCS);
    Effects::FinalizeCompute(UpsampleBlurBloomPipeline, RootSig, g_pUpsampleBlurBloomCS);
}

void GenerateBloom(ComputeRecorder& recorder)
{
    ColorBuffer& luma = RenderTargets::LumaBuffer;
    ColorBuffer& level1 = BloomA(1);
    const uint32_t width = luma.GetWidth();
    const uint32_t height = luma.GetHeight();

    // They stay bound for the downsample, which reads level 1 at this size.
    const float extractConstants[3] = {1.0f / width, 1.0f / height, float(BloomThreshold)};
    recorder.SetRootConstants(kRootConstants, 3, extractConstants);

    recorder.Transition(level1, kUav);
    recorder.Transition(luma, kUav);
    recorder.Transition(RenderTargets::MainColorBuffer, kShaderRead);
    recorder.Transition(ExposureBuffer, kShaderRead);

    const D3D12_CPU_DESCRIPTOR_HANDLE extractUavs[2] = {level1.GetUav(), luma.GetUav()};
    const D3D12_CPU_DESCRIPTOR_HANDLE extractSrvs[2] = {RenderTargets::MainColorBuffer.GetSrv(),
                                                        ExposureBuffer.GetSrv()};
    recorder.StageDescriptors(kUavTable, 0, 2, extractUavs);
    recorder.StageDescriptors(kSrvTable, 0, 2, extractSrvs);

    // HdrEnable picks between the two extract shaders, which use the same bindings and constants.
    recorder.SetPipelineState(HdrEnable ? BloomExtractLumaPipeline : BloomExtractPipeline);
    recorder.Dispatch(GroupsOf8(width), GroupsOf8(height));

    recorder.Transition(level1, kShaderRead);
    const D3D12_CPU_DESCRIPTOR_HANDLE level1Srv = level1.GetSrv();
    // Level 1 becomes the only input of the down-sample, in the first slot of the SRV table.
    recorder.StageDescriptors(kSrvTable, 0, 1, &level1Srv);

    // One thread per texel of level 2.
    const UINT groupsX = GroupsOf8(width / 2);
    const UINT groupsY = GroupsOf8(height / 2);
    const float scatter = float(BloomScatter);

    if (BloomHighQuality) {
        // One dispatch writes levels 2 to 5 through four UAVs, after which all four become
        // readable for the upsample walk.
        ColorBuffer* chain[4] = {&BloomA(2), &BloomA(3), &BloomA(4), &BloomA(5)};
        D3D12_CPU_DESCRIPTOR_HANDLE chainUavs[4];
        for (int i = 0; i < 4; ++i) {
            recorder.Transition(*chain[i], kUav);
            chainUavs[i] = chain[i]->GetUav();
        }
        recorder.StageDescriptors(kUavTable, 0, 4, chainUavs);
        recorder.SetPipelineState(DownsampleBloomFourPipeline);
        recorder.Dispatch(groupsX, groupsY);
        for (ColorBuffer* level : chain)
            recorder.Transition(*level, kShaderRead);

        // Order matters, because each call reads the result the previous call wrote: level 4
        // blends in BloomBuffers[4][1], which the level-5 call made.
        UpsampleBlurBloom(recorder, BloomA(5), BloomA(5), 1.0f);
        UpsampleBlurBloom(recorder, BloomA(4), BloomResultOf(BloomA(5)), scatter);
        UpsampleBlurBloom(recorder, BloomA(3), BloomResultOf(BloomA(4)), scatter);
        UpsampleBlurBloom(recorder, BloomA(2), BloomResultOf(BloomA(3)), scatter);
        UpsampleBlurBloom(recorder, BloomA(1), BloomResultOf(BloomA(2)), scatter);
    } else {
        // Only levels 3 and 5 are written, and the walk below skips levels 2 and 4.
        const D3D12_CPU_DESCRIPTOR_HANDLE chainUavs[2] = {BloomA(3).GetUav(), BloomA(5).GetUav()};
        recorder.StageDescriptors(kUavTable, 0, 2, chainUavs);
        recorder.Transition(BloomA(3), kUav);
        recorder.Transition(BloomA(5), kUav);
        recorder.SetPipelineState(DownsampleBloomTwoPipeline);
        recorder.Dispatch(groupsX, groupsY);
        recorder.Transition(BloomA(3), kShaderRead);
        recorder.Transition(BloomA(5), kShaderRead);

        // With the default scatter of 0.65, this gives about 0.433.
        const float reducedScatter = scatter * kReducedScatterScale;
        UpsampleBlurBloom(recorder, BloomA(5), BloomA(5), 1.0f);
        UpsampleBlurBloom(recorder, BloomA(3), BloomResultOf(BloomA(5)), reducedScatter);
        UpsampleBlurBloom(recorder, BloomA(1), BloomResultOf(BloomA(3)), reducedScatter);
    }
}

void UpsampleBlurBloom(ComputeRecorder& recorder, ColorBuffer& higher, ColorBuffer& lower, float blend)
{
    // Output goes to the pair partner of `higher`, and the constants and dispatch use `higher`'s
    // size. GenerateBloom marks the blur-only case by passing the same buffer twice, with a blend
    // of 1.
    ColorBuffer& result = BloomResultOf(higher);
    const uint32_t width = higher.GetWidth();
    const uint32_t height = higher.GetHeight();

    const float constants[3] = {1.0f / width, 1.0f / height, blend};
    recorder.SetRootConstants(kRootConstants, 3, constants);

    recorder.Transition(result, kUav);
    const D3D12_CPU_DESCRIPTOR_HANDLE resultUav = result.GetUav();
    const D3D12_CPU_DESCRIPTOR_HANDLE sources[2] = {higher.GetSrv(), lower.GetSrv()};
    recorder.StageDescriptors(kUavTable, 0, 1, &resultUav);
    recorder.StageDescriptors(kSrvTable, 0, 2, sources);

    // The smallest level has nothing below it and is only blurred.
    recorder.SetPipelineState(&higher == &lower ? BlurBloomPipeline : UpsampleBlurBloomPipeline);
    recorder.Dispatch(GroupsOf8(width), GroupsOf8(height));

    // The result is left readable, since the next call binds it as its `lower` input.
    recorder.Transition(result, kShaderRead);
}

} // namespace PostEffects
