// Compute pipelines of the effect modules: each module builds its shaders on
// its own root signature, some in two forms chosen by whether the device
// loads R11G11B10 through typed UAVs.
#pragma once

#include <cstddef>

#include "engine/graphics/PipelineState.h"

namespace Effects {

template <size_t N>
void FinalizeCompute(ComputePipeline& pipeline, const ShaderRootSignature& rootSignature,
                     const unsigned char (&shader)[N])
{
    pipeline.SetRootSignature(rootSignature);
    pipeline.SetComputeShader(shader, N);
    pipeline.Finalize();
}

// The typed form where typed loads exist, else the packed one.
template <size_t T, size_t P>
void FinalizeVariant(ComputePipeline& pipeline, const ShaderRootSignature& rootSignature, bool typedLoads,
                     const unsigned char (&typed)[T], const unsigned char (&packed)[P])
{
    if (typedLoads)
        FinalizeCompute(pipeline, rootSignature, typed);
    else
        FinalizeCompute(pipeline, rootSignature, packed);
}

} // namespace Effects
