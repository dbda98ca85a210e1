#include "ShaderPostPass.h"

#include "shader/ShaderBindings.h"
#include "shader/SpirvModule.h"
#include "shader/SpirvReflection.h"

#include <algorithm>
#include <unordered_map>

namespace ShaderPostPass {
namespace {

// Word indices of the literal operands of a variable's set and binding decorations.
struct BindingWords {
    size_t set = 0;
    size_t binding = 0;
};

bool MoveCounters(std::vector<uint32_t>& words, std::vector<std::string>& errors) {
    std::vector<Spirv::Instruction> code;
    std::string error;
    if (!Spirv::ParseInstructions(words, code, error)) {
        errors.push_back(error);
        return false;
    }
    std::unordered_map<uint32_t, BindingWords> decorated;
    std::unordered_map<uint32_t, std::string> names;
    std::vector<std::pair<uint32_t, uint32_t>> pairs; // (uav, counter)
    for (const Spirv::Instruction& in : code) {
        const auto& o = in.operands;
        if (in.opcode == Spirv::OpName && o.size() >= 1) names[o[0]] = Spirv::LiteralString(o, 1);
        if (in.opcode == Spirv::OpDecorateId && o.size() >= 3 && o[1] == Spirv::DecorationCounterBuffer)
            pairs.emplace_back(o[0], o[2]);
        if (in.opcode != Spirv::OpDecorate || o.size() < 3) continue;
        // operands[2] sits three words after the opcode word.
        if (o[1] == Spirv::DecorationDescriptorSet) decorated[o[0]].set = in.offset + 3;
        if (o[1] == Spirv::DecorationBinding) decorated[o[0]].binding = in.offset + 3;
    }
    bool ok = true;
    for (const auto& [uav, counter] : pairs) {
        auto u = decorated.find(uav);
        auto c = decorated.find(counter);
        if (u == decorated.end() || c == decorated.end() || !u->second.set || !u->second.binding ||
            !c->second.set || !c->second.binding) {
            errors.push_back("UAV \"" + names[uav] + "\" or its counter has no set or binding");
            ok = false;
            continue;
        }
        const uint32_t uavBinding = words[u->second.binding];
        ShaderBindings::RegisterClass kind{};
        uint32_t shaderRegister = 0;
        if (!ShaderBindings::RegisterForBinding(uavBinding, kind, shaderRegister) ||
            kind != ShaderBindings::RegisterClass::Uav) {
            errors.push_back("UAV \"" + names[uav] + "\" with a counter is not at a u register's binding");
            ok = false;
            continue;
        }
        words[c->second.set] = words[u->second.set];
        words[c->second.binding] = ShaderBindings::CounterBindingForUavBinding(uavBinding);
    }
    return ok;
}

// A storage image that is only written gets format Unknown: writes without a
// format are allowed (shaderStorageImageWriteWithoutFormat), and the UAV may
// then be bound with any view format instead of glslang's default Rgba32f.
// Images that are read (or used by atomics) keep the format their author declared.
void EraseWriteOnlyFormats(std::vector<uint32_t>& words, const SpirvReflection::ShaderReflection& reflection) {
    using SpirvReflection::DescriptorType;
    std::unordered_map<uint32_t, bool> writeOnly; // image type -> every variable of it is write-only
    for (const auto& r : reflection.resources) {
        if (!r.imageTypeId) continue;
        const bool storage = r.type == DescriptorType::StorageImage || r.type == DescriptorType::StorageTexelBuffer;
        auto [it, fresh] = writeOnly.emplace(r.imageTypeId, true);
        it->second = it->second && storage && !r.imageRead;
    }
    std::vector<Spirv::Instruction> code;
    std::string error;
    if (!Spirv::ParseInstructions(words, code, error)) return;
    // Operands of every image type, to keep declarations unique after the change.
    std::vector<std::vector<uint32_t>> images;
    for (const Spirv::Instruction& in : code)
        if (in.opcode == Spirv::OpTypeImage) images.emplace_back(in.operands.begin() + 1, in.operands.end());
    bool erased = false;
    size_t capabilityEnd = Spirv::kHeaderWords;
    bool hasCapability = false;
    for (const Spirv::Instruction& in : code) {
        if (in.opcode == Spirv::OpCapability) {
            capabilityEnd = in.offset + 1 + in.operands.size();
            hasCapability = hasCapability || in.operands[0] == Spirv::kCapabilityStorageImageWriteWithoutFormat;
        }
        if (in.opcode != Spirv::OpTypeImage || in.operands.size() <= Spirv::kImageFormatOperand) continue;
        auto it = writeOnly.find(in.operands[0]);
        if (it == writeOnly.end() || !it->second || in.operands[Spirv::kImageFormatOperand] == Spirv::kImageFormatUnknown)
            continue;
        std::vector<uint32_t> unknown(in.operands.begin() + 1, in.operands.end());
        unknown[Spirv::kImageFormatOperand - 1] = Spirv::kImageFormatUnknown;
        if (std::find(images.begin(), images.end(), unknown) != images.end()) continue;
        words[in.offset + 1 + Spirv::kImageFormatOperand] = Spirv::kImageFormatUnknown;
        images.push_back(unknown);
        erased = true;
    }
    if (!erased || hasCapability) return;
    constexpr uint32_t kCapabilityWords = 2;
    const uint32_t capability[] = {(kCapabilityWords << 16) | Spirv::OpCapability,
                                   Spirv::kCapabilityStorageImageWriteWithoutFormat};
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(capabilityEnd), std::begin(capability), std::end(capability));
}

} // namespace

bool Run(std::vector<uint32_t>& words, std::vector<std::string>& errors) {
    if (!MoveCounters(words, errors)) return false;
    SpirvReflection::ShaderReflection reflection;
    std::string error;
    if (!SpirvReflection::Reflect(words, reflection, error)) {
        errors.push_back(error);
        return false;
    }
    std::vector<std::string> problems = SpirvReflection::CheckConvention(reflection);
    errors.insert(errors.end(), problems.begin(), problems.end());
    if (!problems.empty()) return false;
    EraseWriteOnlyFormats(words, reflection);
    return true;
}

} // namespace ShaderPostPass
