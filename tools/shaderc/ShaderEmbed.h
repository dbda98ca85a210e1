// Writes a compiled shader as C++ headers: the SPIR-V words as
// `g_p<Name>[]` bytes, and its reflected block layouts as ShaderLayout tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace SpirvReflection { struct ShaderReflection; }

namespace ShaderEmbed {

std::string BytecodeHeader(std::string_view name, std::string_view source, std::span<const uint32_t> words);
std::string LayoutHeader(std::string_view name, const SpirvReflection::ShaderReflection& reflection);

} // namespace ShaderEmbed
