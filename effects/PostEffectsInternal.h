// What the post-effect passes share across their source files: the one root
// signature, its parameter layout, and the passes the frame calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/ColorBuffer.h"

namespace PostEffects {

// "Post Effects": every pass binds it.
enum RootParameter : UINT {
    kRootConstants = 0, // 4 values at b0
    kUavTable = 1,      // u0-u3
    kSrvTable = 2,      // t0-t3
    kConstantBuffer = 3 // root CBV at b1
};
constexpr UINT kRootConstantCount = 4;
constexpr UINT kTableSize = 4;

extern ShaderRootSignature RootSig;

// Called by Initialize after RootSig is final; each finalises its passes'
// pipelines with it.
void InitializeBloomPipelines();
void InitializeExposurePipelines();

// Bloom: fills "Bloom Buffer 1b"; with HDR on, also "Luma Buffer".
void GenerateBloom(ComputeRecorder& recorder);
void UpsampleBlurBloom(ComputeRecorder& recorder, ColorBuffer& higher, ColorBuffer& lower, float blend);

// Exposure: "Luma Buffer" from the scene colour, then the histogram and the
// adaptation (or the fixed exposure).
void ExtractLuma(ComputeRecorder& recorder);
void UpdateExposure(ComputeRecorder& recorder);

// The bar chart of the histogram; bound by the frame's debug step.
extern ComputePipeline DebugHistogramPipeline;

constexpr D3D12_RESOURCE_STATES kUav = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
constexpr D3D12_RESOURCE_STATES kShaderRead = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;

// Ceil(size / 8) groups of 8 x 8 threads.
inline UINT GroupsOf8(uint32_t size) { return (size + 7) >> 3; }

} // namespace PostEffects
