/*
 * Rewrites a SPIR-V module in place in four steps driven by Run: it moves each UAV's counter
 * buffer to the UAV's descriptor set and a binding derived from the UAV's binding, recomputes the
 * Offset, ArrayStride and MatrixStride decorations inside storage buffers with D3D12's tight
 * packing, reflects and checks the result against the binding convention, and clears the format of
 * image types that are only written. Each step parses the words, records the word indices of
 * decoration literals, then overwrites those single words, so instruction boundaries do not move.
 * Only the last step inserts words, when it adds a capability. A failing step stops the chain and
 * leaves its reasons in `errors`.
 */
#include "ShaderPostPass.h"

#include "shader/ShaderBindings.h"
#include "shader/SpirvModule.h"
#include "shader/SpirvReflection.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace ShaderPostPass {
namespace {

// Word indices of the literal operands of a variable's set and binding decorations.
struct BindingWords {
    // Zero means the decoration was not seen. A real literal can never sit at word 0, which is
    // part of the module header.
    size_t set = 0;
    size_t binding = 0;
};

// Scans once to collect names, CounterBuffer pairs from OpDecorateId, and the literal word indices
// of DescriptorSet and Binding decorations. Then, for each pair, it copies the UAV's set into the
// counter's set word and writes the counter binding derived from the UAV's binding. A bad pair is
// reported and skipped, so one run lists every offending UAV, while the pairs before it stay
// rewritten.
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
        // A UAV without an OpName shows up in the messages below with an empty name, because
        // names[] default-inserts.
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
        // Both the UAV and its counter need both decorations, because their literal words are what
        // gets read and overwritten.
        if (u == decorated.end() || c == decorated.end() || !u->second.set || !u->second.binding ||
            !c->second.set || !c->second.binding) {
            errors.push_back("UAV \"" + names[uav] + "\" or its counter has no set or binding");
            ok = false;
            continue;
        }
        // The UAV's binding is read straight from the module words. It must map to a register of
        // class Uav through ShaderBindings; a binding of any other class, or one with no mapping,
        // is rejected.
        const uint32_t uavBinding = words[u->second.binding];
        ShaderBindings::RegisterClass kind{};
        uint32_t shaderRegister = 0;
        if (!ShaderBindings::RegisterForBinding(uavBinding, kind, shaderRegister) ||
            kind != ShaderBindings::RegisterClass::Uav) {
            errors.push_back("UAV \"" + names[uav] + "\" with a counter is not at a u register's binding");
            ok = false;
            continue;
        }
        // Only literal words change here, so the instruction offsets recorded above stay valid for
        // the remaining pairs.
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
    // Keyed by image type because the format lives on the shared OpTypeImage. If one variable of
    // type %5 is a write-only storage image and another is read, or is a non-storage descriptor,
    // the entry becomes false and the format stays.
    std::unordered_map<uint32_t, bool> writeOnly; // image type -> every variable of it is write-only
    for (const auto& r : reflection.resources) {
        if (!r.imageTypeId) continue;
        const bool storage = r.type == DescriptorType::StorageImage || r.type == DescriptorType::StorageTexelBuffer;
        // emplace keeps an existing entry, so the AND below accumulates over every resource that
        // uses the same type.
        auto [it, fresh] = writeOnly.emplace(r.imageTypeId, true);
        it->second = it->second && storage && !r.imageRead;
    }
    std::vector<Spirv::Instruction> code;
    std::string error;
    // A parse failure leaves the module untouched by this step, and nothing is reported.
    if (!Spirv::ParseInstructions(words, code, error)) return;
    // Operands of every image type, to keep declarations unique after the change.
    std::vector<std::vector<uint32_t>> images;
    for (const Spirv::Instruction& in : code)
        if (in.opcode == Spirv::OpTypeImage) images.emplace_back(in.operands.begin() + 1, in.operands.end());
    bool erased = false;
    // The insertion point starts right after the header, and each OpCapability moves it past that
    // instruction, so a new capability lands after the last existing one.
    size_t capabilityEnd = Spirv::kHeaderWords;
    bool hasCapability = false;
    for (const Spirv::Instruction& in : code) {
        if (in.opcode == Spirv::OpCapability) {
            capabilityEnd = in.offset + 1 + in.operands.size();
            hasCapability = hasCapability || in.operands[0] == Spirv::kCapabilityStorageImageWriteWithoutFormat;
        }
        if (in.opcode != Spirv::OpTypeImage || in.operands.size() <= Spirv::kImageFormatOperand) continue;
        auto it = writeOnly.find(in.operands[0]);
        // Skips types that no resource uses, types used by a read or non-storage resource, and
        // types that already have Unknown.
        if (it == writeOnly.end() || !it->second || in.operands[Spirv::kImageFormatOperand] == Spirv::kImageFormatUnknown)
            continue;
        std::vector<uint32_t> unknown(in.operands.begin() + 1, in.operands.end());
        // The copy omits the result id, so the format index is one less than in the operands.
        unknown[Spirv::kImageFormatOperand - 1] = Spirv::kImageFormatUnknown;
        // If an identical Unknown-format type already exists, changing this one would declare a
        // duplicate type, so it keeps its format.
        if (std::find(images.begin(), images.end(), unknown) != images.end()) continue;
        // in.offset + 1 skips the opcode word, so operand k sits at offset + 1 + k.
        words[in.offset + 1 + Spirv::kImageFormatOperand] = Spirv::kImageFormatUnknown;
        images.push_back(unknown);
        erased = true;
    }
    // The capability is added only when some format was erased and the module does not already
    // declare it.
    if (!erased || hasCapability) return;
    constexpr uint32_t kCapabilityWords = 2;
    // SPIR-V's first instruction word holds the word count in the high 16 bits and the opcode in
    // the low 16: here it is 2 words, the opcode word plus one operand.
    const uint32_t capability[] = {(kCapabilityWords << 16) | Spirv::OpCapability,
                                   Spirv::kCapabilityStorageImageWriteWithoutFormat};
    // This shifts every later word by two; the parsed offsets are not used after this point.
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(capabilityEnd), std::begin(capability), std::end(capability));
}

// D3D12 packs structured-buffer elements tightly: each member at the next
// multiple of 4 bytes, arrays and matrices strided by their element's size,
// the element as long as its members. glslang lays them out with std430
// instead, which puts float2 on 8 bytes, float3 and matrices on 16 and pads
// the element to 16 (a 116-byte light record becomes 128 bytes, its fields
// moved). This rewrites the Offset, ArrayStride and MatrixStride decorations
// of every type inside a storage buffer to D3D12's packing, which Vulkan reads
// under scalarBlockLayout. Constant buffers keep glslang's HLSL cbuffer packing.
class StructuredPacker {
public:
    // Writes go directly into the caller's words and error list, which must outlive the packer.
    StructuredPacker(std::vector<uint32_t>& words, std::vector<std::string>& errors) : m_words(words), m_errors(errors) {}

    // Classifies each variable by the storage class of its pointer. StorageBuffer blocks, and
    // Uniform blocks whose array-stripped type carries BufferBlock, are roots to repack; other
    // Uniform and PushConstant blocks only mark their types as shared. All marking finishes before
    // any Layout call, because Set checks m_shared.
    bool Run() {
        std::vector<Spirv::Instruction> code;
        std::string error;
        if (!Spirv::ParseInstructions(m_words, code, error)) return Fail(error);
        Collect(code);
        std::vector<uint32_t> storageRoots;
        std::vector<uint32_t> uniformRoots;
        for (const auto& [pointerType, storage] : m_variables) {
            const Spirv::Instruction* pointer = Type(pointerType);
            // Pointer operands are the result id, the storage class and the pointee type, hence
            // the size check of 3 and index 2.
            if (!pointer || pointer->opcode != Spirv::OpTypePointer || pointer->operands.size() < 3) continue;
            const uint32_t block = StripArrays(pointer->operands[2]);
            if (storage == Spirv::StorageStorageBuffer ||
                (storage == Spirv::StorageUniform && m_bufferBlocks.count(block)))
                storageRoots.push_back(block);
            else if (storage == Spirv::StorageUniform || storage == Spirv::StoragePushConstant)
                uniformRoots.push_back(block);
        }
        for (uint32_t root : uniformRoots) MarkShared(root, 0);
        for (uint32_t root : storageRoots) {
            Extent unused;
            if (!Layout(root, {}, 0, unused)) return false;
        }
        return true;
    }

private:
    // Size in bytes and alignment. Every leaf sets the alignment to 4 and every composite keeps
    // its parts' alignment or the maximum of them, so every Extent produced by Layout has
    // alignment 4.
    struct Extent {
        uint32_t size = 0;
        uint32_t align = 4;
    };
    // What the enclosing struct member says about a matrix inside it.
    struct MatrixContext {
        bool rowMajor = false;
        size_t strideWord = 0; // word holding the member's MatrixStride literal; 0 when absent
        uint32_t owner = 0;
    };
    // Bounds the recursion in StripArrays, MarkShared and Layout, so a cyclic or corrupt type
    // graph stops instead of recursing without end.
    static constexpr int kMaxNesting = 32;

    bool Fail(const std::string& message) {
        m_errors.push_back("structured-buffer packing: " + message);
        return false;
    }

    const Spirv::Instruction* Type(uint32_t id) const {
        auto it = m_types.find(id);
        return it == m_types.end() ? nullptr : &it->second;
    }

    // Follows element types through nested arrays: an array of runtime arrays of struct S yields
    // S. If the guard runs out, it returns the id it last reached.
    uint32_t StripArrays(uint32_t id) const {
        for (int guard = 0; guard < kMaxNesting; ++guard) {
            const Spirv::Instruction* t = Type(id);
            if (!t || (t->opcode != Spirv::OpTypeArray && t->opcode != Spirv::OpTypeRuntimeArray) ||
                t->operands.size() < 2)
                return id;
            id = t->operands[1];
        }
        return id;
    }

    void Collect(const std::vector<Spirv::Instruction>& code) {
        for (const Spirv::Instruction& in : code) {
            const auto& o = in.operands;
            switch (in.opcode) {
            case Spirv::OpTypeBool: case Spirv::OpTypeInt: case Spirv::OpTypeFloat: case Spirv::OpTypeVector:
            case Spirv::OpTypeMatrix: case Spirv::OpTypeArray: case Spirv::OpTypeRuntimeArray:
            case Spirv::OpTypeStruct: case Spirv::OpTypePointer:
                if (!o.empty()) m_types[o[0]] = in;
                break;
            case Spirv::OpConstant:
                // OpConstant operands are the result type, the result id and the value. Only the
                // first value word is kept, which is the whole value for a 32-bit length.
                if (o.size() >= 3) m_constants[o[1]] = o[2];
                break;
            case Spirv::OpVariable:
                // OpVariable operands are the pointer type, the result id and the storage class.
                if (o.size() >= 3) m_variables.emplace_back(o[0], o[2]);
                break;
            case Spirv::OpDecorate:
                if (o.size() >= 3 && o[1] == Spirv::DecorationArrayStride) m_arrayStrideWord[o[0]] = in.offset + 3;
                if (o.size() >= 2 && o[1] == Spirv::DecorationBufferBlock) m_bufferBlocks.insert(o[0]);
                break;
            case Spirv::OpMemberDecorate:
                if (o.size() < 3) break;
                // OpMemberDecorate has one more operand, the member index, than OpDecorate, so its
                // literal sits four words after the opcode word instead of three.
                if (o[2] == Spirv::DecorationOffset && o.size() >= 4) m_offsetWord[{o[0], o[1]}] = in.offset + 4;
                if (o[2] == Spirv::DecorationMatrixStride && o.size() >= 4) m_matrixStrideWord[{o[0], o[1]}] = in.offset + 4;
                if (o[2] == Spirv::DecorationRowMajor) m_rowMajor.insert({o[0], o[1]});
                break;
            default: break;
            }
        }
    }

    // Types reachable from constant and push blocks must keep their layout.
    void MarkShared(uint32_t id, int depth) {
        const Spirv::Instruction* t = Type(id);
        // Inserting into m_shared also stops revisits, so a type reached along several paths is
        // walked once.
        if (!t || depth > kMaxNesting || !m_shared.insert(id).second) return;
        if (t->opcode == Spirv::OpTypeStruct)
            for (size_t i = 1; i < t->operands.size(); ++i) MarkShared(t->operands[i], depth + 1);
        if ((t->opcode == Spirv::OpTypeArray || t->opcode == Spirv::OpTypeRuntimeArray) && t->operands.size() >= 2)
            MarkShared(t->operands[1], depth + 1);
    }

    // Every decoration write goes through here. Word 0, or an index out of range, means the
    // decoration is absent. m_written makes a word that is reached twice take the same value both
    // times. A shared owner's word may be rewritten only with the value it already holds.
    bool Set(size_t word, uint32_t value, uint32_t owner, const char* what) {
        if (word == 0 || word >= m_words.size()) return Fail(std::string("a ") + what + " decoration is missing");
        auto [it, fresh] = m_written.emplace(word, value);
        if (!fresh && it->second != value) return Fail(std::string("one ") + what + " is needed with two values");
        if (m_words[word] != value && m_shared.count(owner))
            return Fail("a type is shared by a constant buffer and a structured buffer and cannot take both "
                        "layouts; declare the structured buffer's type separately");
        m_words[word] = value;
        return true;
    }

    // RoundUp(13, 4) is 16 and RoundUp(16, 4) is 16; align must be nonzero, and every alignment
    // here is 4.
    static uint32_t RoundUp(uint32_t value, uint32_t align) { return (value + align - 1) / align * align; }

    // Returns a type's size and alignment under D3D12 packing and writes decorations on the way
    // down. Because every alignment is 4, a float3 followed by a float2 gets offsets 0 and 12 and
    // size 20, where std430 would put the float2 at 16.
    bool Layout(uint32_t id, MatrixContext matrix, int depth, Extent& out) {
        const Spirv::Instruction* t = Type(id);
        if (!t || depth > kMaxNesting) return Fail("a type of a structured buffer is missing or nested too deeply");
        const auto& o = t->operands;
        switch (t->opcode) {
        case Spirv::OpTypeBool:
            out = {4, 4};
            return true;
        case Spirv::OpTypeInt:
        case Spirv::OpTypeFloat:
            // Operand 1 is the bit width, so 16- and 64-bit ints and floats are rejected.
            if (o.size() < 2 || o[1] != 32) return Fail("only 32-bit scalars have a D3D12 structured packing here");
            out = {4, 4};
            return true;
        case Spirv::OpTypeVector: {
            Extent component;
            if (o.size() < 3 || !Layout(o[1], matrix, depth + 1, component)) return o.size() < 3 ? Fail("bad vector") : false;
            // A vector is its component size times its count: a float3 is 12 bytes with alignment
            // 4.
            out = {component.size * o[2], component.align};
            return true;
        }
        case Spirv::OpTypeMatrix: {
            const Spirv::Instruction* column = o.size() >= 3 ? Type(o[1]) : nullptr;
            if (!column || column->opcode != Spirv::OpTypeVector || column->operands.size() < 3) return Fail("bad matrix");
            Extent vector;
            if (!Layout(o[1], matrix, depth + 1, vector)) return false;
            const uint32_t rows = column->operands[2], columns = o[2];
            if (rows == 0) return Fail("bad matrix");
            // For 3 columns of 4-float vectors, the column size is 16 and the component size is 4.
            // ColMajor gives stride 16 times 3 columns, RowMajor gives stride 3 * 4 = 12 times 4
            // rows, and both come to 48 bytes.
            const uint32_t component = vector.size / rows;
            // RowMajor stores the SPIR-V rows contiguously, ColMajor the columns.
            const uint32_t stride = matrix.rowMajor ? columns * component : vector.size;
            const uint32_t count = matrix.rowMajor ? rows : columns;
            // A matrix reached without a MatrixStride on its member gets strideWord 0 and fails as
            // a missing decoration.
            if (!Set(matrix.strideWord, stride, matrix.owner, "MatrixStride")) return false;
            out = {stride * count, vector.align};
            return true;
        }
        case Spirv::OpTypeArray:
        case Spirv::OpTypeRuntimeArray: {
            Extent element;
            if (o.size() < 2 || !Layout(o[1], matrix, depth + 1, element)) return o.size() < 2 ? Fail("bad array") : false;
            // The stride is the element size rounded to 4, with no 16-byte padding, so an array of
            // float3 gets stride 12.
            const uint32_t stride = RoundUp(element.size, element.align);
            auto strideWord = m_arrayStrideWord.find(id);
            if (!Set(strideWord == m_arrayStrideWord.end() ? 0 : strideWord->second, stride, id, "ArrayStride"))
                return false;
            // A runtime array counts as length 0 and adds no size to the struct that holds it.
            uint32_t length = 0;
            if (t->opcode == Spirv::OpTypeArray) {
                // Only OpConstant ids are collected, so a length given by any other instruction
                // fails here.
                auto constant = o.size() >= 3 ? m_constants.find(o[2]) : m_constants.end();
                if (constant == m_constants.end()) return Fail("an array of a structured buffer has no constant length");
                length = constant->second;
            }
            out = {stride * length, element.align};
            return true;
        }
        case Spirv::OpTypeStruct: {
            auto known = m_structs.find(id);
            // Each struct is laid out once; later visits reuse its extent without revisiting
            // members, so its member decorations are written once.
            if (known != m_structs.end()) {
                out = known->second;
                return true;
            }
            Extent whole;
            uint32_t end = 0;
            // Operand 0 is the result id, so member i is operand i + 1.
            for (uint32_t member = 0; member + 1 < o.size(); ++member) {
                MatrixContext context;
                // Each member starts from a fresh context built only from its own decorations, so
                // an outer member's majorness never reaches a nested struct.
                context.rowMajor = m_rowMajor.count({id, member}) != 0;
                auto strideWord = m_matrixStrideWord.find({id, member});
                context.strideWord = strideWord == m_matrixStrideWord.end() ? 0 : strideWord->second;
                context.owner = id;
                Extent extent;
                if (!Layout(o[member + 1], context, depth + 1, extent)) return false;
                const uint32_t offset = RoundUp(end, extent.align);
                auto offsetWord = m_offsetWord.find({id, member});
                if (!Set(offsetWord == m_offsetWord.end() ? 0 : offsetWord->second, offset, id, "member Offset"))
                    return false;
                end = offset + extent.size;
                whole.align = std::max(whole.align, extent.align);
            }
            // Members float3 and float2 end at 20, and the struct stays 20 bytes, where std430
            // would pad it to 24.
            whole.size = RoundUp(end, whole.align);
            m_structs[id] = whole;
            out = whole;
            return true;
        }
        default:
            // Pointers, images and any other type not handled above cannot go into a repacked
            // buffer.
            return Fail("a structured buffer holds a type without a D3D12 packing");
        }
    }

    std::vector<uint32_t>& m_words;
    std::vector<std::string>& m_errors;
    // Type instructions by result id; their offsets are not used, only their operands.
    std::unordered_map<uint32_t, Spirv::Instruction> m_types;
    std::unordered_map<uint32_t, uint32_t> m_constants;
    std::vector<std::pair<uint32_t, uint32_t>> m_variables; // (pointer type, storage class)
    std::unordered_set<uint32_t> m_bufferBlocks;
    // Word index of each type's ArrayStride literal.
    std::unordered_map<uint32_t, size_t> m_arrayStrideWord;
    // Word indices of member literals, keyed by (struct, member index).
    std::map<std::pair<uint32_t, uint32_t>, size_t> m_offsetWord;
    std::map<std::pair<uint32_t, uint32_t>, size_t> m_matrixStrideWord;
    std::set<std::pair<uint32_t, uint32_t>> m_rowMajor;
    // Types reachable from a constant or push block, whose words Set may not change.
    std::unordered_set<uint32_t> m_shared;
    // Word index to the value written, so that a later conflicting write can be caught.
    std::unordered_map<size_t, uint32_t> m_written;
    // Finished struct extents, which double as the visited set for Layout.
    std::unordered_map<uint32_t, Extent> m_structs;
};

} // namespace

// Counters are moved and structured buffers repacked before reflection, so reflection and the
// convention check see the final decorations. EraseWriteOnlyFormats needs that reflection to know
// which images are read, and it runs last because it may insert words. An early return can leave
// the words partly rewritten.
bool Run(std::vector<uint32_t>& words, std::vector<std::string>& errors) {
    if (!MoveCounters(words, errors)) return false;
    if (!StructuredPacker(words, errors).Run()) return false;
    SpirvReflection::ShaderReflection reflection;
    std::string error;
    if (!SpirvReflection::Reflect(words, reflection, error)) {
        errors.push_back(error);
        return false;
    }
    std::vector<std::string> problems = SpirvReflection::CheckConvention(reflection);
    // Convention problems are appended to the same list as earlier errors, so the caller prints
    // them all alike.
    errors.insert(errors.end(), problems.begin(), problems.end());
    if (!problems.empty()) return false;
    // This step returns nothing, so its parse failure never fails the run.
    EraseWriteOnlyFormats(words, reflection);
    return true;
}

} // namespace ShaderPostPass
