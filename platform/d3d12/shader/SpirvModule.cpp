/*
 * Splits a SPIR-V word stream into instructions after the five-word header, and decodes
 * nul-terminated literal strings packed four bytes per word, low byte first. Each Instruction's
 * operands point into the caller's words, so those words must outlive the list.
 */
#include "SpirvModule.h"

namespace Spirv {

bool ParseInstructions(std::span<const uint32_t> words, std::vector<Instruction>& out, std::string& error) {
    out.clear();
    if (words.size() < kHeaderWords || words[0] != kMagic) {
        error = "not a SPIR-V module (bad magic or shorter than its header)";
        return false;
    }
    size_t at = kHeaderWords;
    while (at < words.size()) {
        const uint32_t wordCount = words[at] >> 16;
        // A zero count would loop forever here. Comparing against the words left, rather than
        // adding at and wordCount, cannot overflow.
        if (wordCount == 0 || wordCount > words.size() - at) {
            error = "truncated SPIR-V instruction at word " + std::to_string(at);
            return false;
        }
        out.push_back({words[at] & 0xFFFFu, words.subspan(at + 1, wordCount - 1), at});
        at += wordCount;
    }
    return true;
}

std::string LiteralString(std::span<const uint32_t> operands, size_t first, size_t* consumed) {
    std::string text;
    size_t i = first;
    for (; i < operands.size(); ++i) {
        const uint32_t word = operands[i];
        bool ended = false;
        for (int b = 0; b < 4; ++b) {
            const char c = static_cast<char>((word >> (8 * b)) & 0xFF);
            if (c == '\0') {
                ended = true;
                break;
            }
            text.push_back(c);
        }
        if (ended) {
            ++i;
            break;
        }
    }
    // A string whose nul ends a word still uses the next word, so "main" consumes 2 words; without
    // any nul, every remaining operand is consumed.
    if (consumed) *consumed = i - first;
    return text;
}

} // namespace Spirv
