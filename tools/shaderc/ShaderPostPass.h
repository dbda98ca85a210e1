// The build's pass over glslang's SPIR-V: moves every hidden UAV counter
// (glslang puts them all in set 0, binding 0) to its UAV's counter binding,
// lays structured-buffer elements out as D3D12 packs them (glslang uses
// std430, which moves float2, float3 and matrix members), checks the module
// against the binding convention, and drops the format of storage images that
// are only written (glslang gives them Rgba32f or R32f unless told otherwise,
// which would tie them to one view format).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ShaderPostPass {

// Rewrites `words` in place; false with the reasons in `errors` when the module cannot be
// used (malformed, or breaking the convention of ShaderBindings.h).
bool Run(std::vector<uint32_t>& words, std::vector<std::string>& errors);

} // namespace ShaderPostPass
