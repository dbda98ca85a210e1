#include "ShaderEmbed.h"

#include "shader/SpirvReflection.h"

#include <cctype>
#include <cstdio>
#include <set>

namespace ShaderEmbed {
namespace {

constexpr int kBytesPerLine = 16;

std::string Identifier(std::string_view name, std::set<std::string>& used) {
    std::string id;
    for (char c : name) id.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0]))) id.insert(id.begin(), '_');
    std::string unique = id;
    for (int n = 2; !used.insert(unique).second; ++n) unique = id + "_" + std::to_string(n);
    return unique;
}

void AppendBlock(std::string& out, std::set<std::string>& used, const std::string& name, uint32_t stride,
                 uint32_t size, const std::vector<SpirvReflection::BlockMember>& members) {
    const std::string id = Identifier(name, used);
    const std::string table = "k" + id + "Members";
    if (!members.empty()) {
        out += "inline constexpr ::ShaderLayout::Member " + table + "[] = {\n";
        for (const auto& m : members)
            out += "    {\"" + m.name + "\", " + std::to_string(m.offset) + ", " + std::to_string(m.arrayStride) + "},\n";
        out += "};\n";
    }
    out += "inline constexpr ::ShaderLayout::Block " + id + "{\"" + name + "\", " + std::to_string(stride) + ", " +
           std::to_string(size) + ", " + (members.empty() ? "nullptr" : table) + ", " +
           std::to_string(members.size()) + "};\n";
}

} // namespace

std::string BytecodeHeader(std::string_view name, std::string_view source, std::span<const uint32_t> words) {
    std::string out = "// Generated from " + std::string(source) + " by corvadel_shaderc; do not edit.\n#pragma once\n\n";
    out += "alignas(4) inline constexpr unsigned char g_p" + std::string(name) + "[] = {";
    char text[8];
    size_t index = 0;
    for (uint32_t word : words) {
        for (int b = 0; b < 4; ++b, ++index) {
            out += index % kBytesPerLine == 0 ? "\n    " : " ";
            std::snprintf(text, sizeof text, "0x%02x,", (word >> (8 * b)) & 0xFFu);
            out += text;
        }
    }
    out += "\n};\n";
    return out;
}

std::string LayoutHeader(std::string_view name, const SpirvReflection::ShaderReflection& reflection) {
    std::string out = "// Reflected block layouts of " + std::string(name) + "; generated, do not edit.\n#pragma once\n\n";
    out += "#include \"ShaderLayout.h\"\n\nnamespace CompiledShaderLayout::" + std::string(name) + " {\n\n";
    std::set<std::string> used;
    for (const auto& r : reflection.resources) {
        if (r.type != SpirvReflection::DescriptorType::UniformBuffer &&
            r.type != SpirvReflection::DescriptorType::StorageBuffer)
            continue;
        AppendBlock(out, used, r.name, r.elementStride, r.blockSize, r.members);
    }
    if (reflection.hasPushConstants) {
        const auto& p = reflection.pushConstants;
        AppendBlock(out, used, p.name, 0, p.size, p.members);
    }
    out += "\n} // namespace CompiledShaderLayout::" + std::string(name) + "\n";
    return out;
}

} // namespace ShaderEmbed
