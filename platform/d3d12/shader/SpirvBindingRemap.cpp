/*
 * Rewrites the descriptor set and binding of every decorated resource in a SPIR-V word stream in
 * place, passing each pair through the caller's remap function. The words are parsed with
 * Spirv::ParseInstructions, and the position of each id's literals is recorded. Ids carrying only
 * one of the two decorations are rejected. Writes happen only after every check passes, so a
 * failing call leaves the words unchanged.
 */
#include "SpirvBindingRemap.h"

#include "SpirvModule.h"

#include <unordered_map>

namespace SpirvBindingRemap {

bool Remap(std::vector<uint32_t>& words, const std::function<Slot(Slot)>& remap, std::string& error) {
    std::vector<Spirv::Instruction> code;
    if (!Spirv::ParseInstructions(words, code, error)) return false;
    // Word index of each target's set and binding literals (the third operand of OpDecorate).
    struct Literals {
        size_t set = 0;
        size_t binding = 0;
    };
    std::unordered_map<uint32_t, Literals> targets;
    for (const Spirv::Instruction& in : code) {
        if (in.opcode != Spirv::OpDecorate || in.operands.size() < 3) continue;
        // Word 0 of an instruction holds the opcode and length, word 1 the target, word 2 the
        // decoration and word 3 the literal. An index of 0 means "not seen", which works because
        // offset + 3 is never 0.
        if (in.operands[1] == Spirv::DecorationDescriptorSet) targets[in.operands[0]].set = in.offset + 3;
        if (in.operands[1] == Spirv::DecorationBinding) targets[in.operands[0]].binding = in.offset + 3;
    }
    for (const auto& [id, at] : targets) {
        if (!at.set || !at.binding) {
            error = "resource " + std::to_string(id) + " has a binding without a set, or a set without a binding";
            return false;
        }
    }
    // unordered_map iteration order is unspecified, so remap must give the same result whatever
    // order the resources are visited in.
    for (const auto& [id, at] : targets) {
        const Slot moved = remap({words[at.set], words[at.binding]});
        words[at.set] = moved.set;
        words[at.binding] = moved.binding;
    }
    return true;
}

} // namespace SpirvBindingRemap
