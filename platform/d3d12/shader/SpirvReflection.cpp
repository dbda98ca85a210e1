/*
 * Reflects a SPIR-V module into a ShaderReflection. Collect makes one pass over the instructions
 * and fills a Module with names, decorations, types, constants and variables. It also keeps a map
 * from loaded or chained values back to their variable, so image reads, writes and depth
 * comparisons can be charged to variables. Reflect then sorts variables by storage class into
 * stage inputs and outputs, a flattened push-constant block, and Resources built by
 * DescribeResource; it pairs counters with their UAVs and sorts the lists. CheckConvention and
 * CheckLayout compare the result against the ShaderBindings register convention and against
 * expected member offsets.
 */
#include "SpirvReflection.h"

#include "SpirvModule.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>

namespace SpirvReflection {
namespace {

using namespace Spirv;

// Accumulated decorations of one id or one struct member. The has flags tell an explicit 0 from an
// absent set, binding or location. Collect fills counterBuffer and semantic directly rather than
// through Apply.
struct Decorations {
    bool block = false;
    bool bufferBlock = false;
    bool builtIn = false;
    bool nonWritable = false;
    bool rowMajor = false;
    bool hasSet = false, hasBinding = false, hasLocation = false;
    uint32_t set = 0, binding = 0, location = 0;
    uint32_t offset = 0, arrayStride = 0, matrixStride = 0;
    uint32_t counterBuffer = 0;
    std::string semantic;
};

// A decoration without a literal argument reads as 0, and unlisted decorations are ignored. A
// repeated decoration overwrites the earlier value.
void Apply(Decorations& d, uint32_t decoration, std::span<const uint32_t> args) {
    const uint32_t value = args.empty() ? 0 : args[0];
    switch (decoration) {
    case DecorationBlock: d.block = true; break;
    case DecorationBufferBlock: d.bufferBlock = true; break;
    case DecorationBuiltIn: d.builtIn = true; break;
    case DecorationNonWritable: d.nonWritable = true; break;
    case DecorationRowMajor: d.rowMajor = true; break;
    case DecorationDescriptorSet: d.hasSet = true; d.set = value; break;
    case DecorationBinding: d.hasBinding = true; d.binding = value; break;
    case DecorationLocation: d.hasLocation = true; d.location = value; break;
    case DecorationOffset: d.offset = value; break;
    case DecorationArrayStride: d.arrayStride = value; break;
    case DecorationMatrixStride: d.matrixStride = value; break;
    default: break;
    }
}

// One OpVariable: its result id, the id of its pointer type and its storage-class operand.
struct Variable {
    uint32_t id = 0;
    uint32_t pointerType = 0;
    uint32_t storage = 0;
};

// Everything the reflection looks up, indexed by result id.
struct Module {
    std::unordered_map<uint32_t, std::string> names;
    // Keyed by struct id and member index.
    std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
    std::unordered_map<uint32_t, Decorations> decorations;
    std::map<std::pair<uint32_t, uint32_t>, Decorations> memberDecorations;
    // Each stored Instruction spans the words given to Reflect, so a Module is valid only while
    // those words live.
    std::unordered_map<uint32_t, Instruction> types;
    // Constant result id to its first value word, which is enough for 32-bit array lengths.
    std::unordered_map<uint32_t, uint32_t> constants;
    std::vector<Variable> variables;
    std::unordered_map<uint32_t, uint32_t> rootVariable; // value id -> variable it was loaded from
    // Keyed by variable id and only ever set to true, so presence alone counts.
    std::unordered_map<uint32_t, bool> imageRead, imageWritten, depthCompared;
    // Set when an image use has no root variable, for example an image that arrives through an
    // instruction Collect does not trace, such as a function parameter.
    bool untracedImageRead = false, untracedImageWrite = false, untracedDepthCompare = false;
    // entryId 0 means no entry point yet, since SPIR-V ids start at 1. The model's start value
    // matches no case in StageOf.
    uint32_t entryModel = 0xFFFFFFFFu, entryId = 0;
    // Holds struct sizes only, keyed by type id. It is mutable so the const TypeSize can fill it.
    mutable std::unordered_map<uint32_t, uint32_t> aggregateSizes; // memo: malformed DAGs stay linear
    // Stays zero unless a LocalSize execution mode names the chosen entry point.
    uint32_t localSize[3] = {0, 0, 0};

    // Null for ids never declared by one of the type opcodes Collect records.
    const Instruction* Type(uint32_t id) const {
        auto it = types.find(id);
        return it == types.end() ? nullptr : &it->second;
    }
    // Returns a shared empty Decorations for undecorated ids, so lookups never insert into the
    // map.
    const Decorations& Deco(uint32_t id) const {
        static const Decorations none;
        auto it = decorations.find(id);
        return it == decorations.end() ? none : it->second;
    }
    const Decorations& MemberDeco(uint32_t id, uint32_t member) const {
        static const Decorations none;
        auto it = memberDecorations.find({id, member});
        return it == memberDecorations.end() ? none : it->second;
    }
    std::string Name(uint32_t id) const {
        auto it = names.find(id);
        return it == names.end() ? std::string() : it->second;
    }
    std::string MemberName(uint32_t id, uint32_t member) const {
        auto it = memberNames.find({id, member});
        return it == memberNames.end() ? std::string() : it->second;
    }
};

// Gives result the source's root variable, so a chain of loads, access chains and copies from one
// OpVariable all map back to it. An untraced source leaves the result untraced. This works only
// when the source's definition appears earlier in the stream.
void TrackValue(Module& m, uint32_t result, uint32_t source) {
    auto it = m.rootVariable.find(source);
    if (it != m.rootVariable.end()) m.rootVariable[result] = it->second;
}

// Charges a depth-comparison sample to the image's variable, or sets the module-wide untraced flag
// when the image cannot be traced.
void MarkDepthCompare(Module& m, uint32_t sampledImage) {
    auto it = m.rootVariable.find(sampledImage);
    if (it == m.rootVariable.end())
        m.untracedDepthCompare = true;
    else
        m.depthCompared[it->second] = true;
}

// Charges a read or a write to the image's variable, or sets the matching untraced flag.
void MarkImageUse(Module& m, uint32_t image, bool write) {
    auto it = m.rootVariable.find(image);
    if (it == m.rootVariable.end()) {
        (write ? m.untracedImageWrite : m.untracedImageRead) = true;
        return;
    }
    (write ? m.imageWritten : m.imageRead)[it->second] = true;
}

// Fills m in one forward pass. It fails on a malformed stream, on a recognised instruction with
// too few operands for the indices read, or when there is no entry point.
bool Collect(std::span<const uint32_t> words, Module& m, std::string& error) {
    std::vector<Instruction> code;
    if (!ParseInstructions(words, code, error)) return false;
    for (const Instruction& in : code) {
        const auto& o = in.operands;
        // Guards every indexed operand read below; the error names the opcode by number.
        auto need = [&](size_t n) {
            if (o.size() >= n) return true;
            error = "SPIR-V instruction " + std::to_string(in.opcode) + " has too few operands";
            return false;
        };
        switch (in.opcode) {
        case OpEntryPoint: {
            if (!need(3)) return false;
            // The first entry point is kept unless one named main appears. With entries A, main, B
            // the result is main; with A, B it is A.
            const bool first = m.entryId == 0;
            if (LiteralString(o, 2) == "main" || first) {
                m.entryModel = o[0];
                m.entryId = o[1];
            }
            break;
        }
        case OpExecutionMode:
            if (!need(2)) return false;
            // LocalSize carries three literal sizes after the entry id and mode word, hence five
            // operands. Sizes given for other entry points are ignored.
            if (o[1] == kExecutionModeLocalSize && o.size() >= 5 && o[0] == m.entryId)
                std::copy(o.begin() + 2, o.begin() + 5, m.localSize);
            break;
        case OpName:
            if (!need(1)) return false;
            m.names[o[0]] = LiteralString(o, 1);
            break;
        case OpMemberName:
            if (!need(2)) return false;
            m.memberNames[{o[0], o[1]}] = LiteralString(o, 2);
            break;
        case OpDecorate:
            if (!need(2)) return false;
            Apply(m.decorations[o[0]], o[1], o.subspan(2));
            break;
        case OpMemberDecorate:
            if (!need(3)) return false;
            Apply(m.memberDecorations[{o[0], o[1]}], o[2], o.subspan(3));
            break;
        // Only CounterBuffer is read from OpDecorateId. Its id operand names the counter variable,
        // which Reflect pairs with this UAV.
        case OpDecorateId:
            if (!need(3)) return false;
            if (o[1] == DecorationCounterBuffer) m.decorations[o[0]].counterBuffer = o[2];
            break;
        case OpDecorateString:
            if (!need(2)) return false;
            // The semantic string starts after the target id and decoration word.
            if (o[1] == DecorationUserSemantic) m.decorations[o[0]].semantic = LiteralString(o, 2);
            break;
        case OpTypeVoid: case OpTypeBool: case OpTypeInt: case OpTypeFloat: case OpTypeVector:
        case OpTypeMatrix: case OpTypeImage: case OpTypeSampler: case OpTypeSampledImage:
        case OpTypeArray: case OpTypeRuntimeArray: case OpTypeStruct: case OpTypePointer:
            if (!need(1)) return false;
            // Each type instruction is kept whole, keyed by its result id, for the helpers below
            // to read.
            m.types[o[0]] = in;
            break;
        case OpConstant:
            if (!need(3)) return false;
            // OpConstant operands are result type, result id and value.
            m.constants[o[1]] = o[2];
            break;
        case OpVariable:
            if (!need(3)) return false;
            // OpVariable operands are pointer type, result id and storage class. A variable is its
            // own root.
            m.variables.push_back({o[1], o[0], o[2]});
            m.rootVariable[o[1]] = o[1];
            break;
        case OpLoad: case OpAccessChain: case OpInBoundsAccessChain: case OpCopyObject:
            if (!need(3)) return false;
            // Operands are result type, result id and the source pointer or object, so the result
            // inherits the source's root.
            TrackValue(m, o[1], o[2]);
            break;
        case OpSampledImage: // follows the image, not the sampler
            if (!need(4)) return false;
            TrackValue(m, o[1], o[2]);
            break;
        case OpImageSampleDrefImplicitLod: case OpImageSampleDrefExplicitLod:
        case OpImageSampleProjDrefImplicitLod: case OpImageSampleProjDrefExplicitLod: case OpImageDrefGather:
        case OpImageSparseSampleDrefImplicitLod: case OpImageSparseSampleDrefExplicitLod:
        case OpImageSparseSampleProjDrefImplicitLod: case OpImageSparseSampleProjDrefExplicitLod:
        case OpImageSparseDrefGather:
            if (!need(3)) return false;
            // Operand 2 is the sampled image. Through OpSampledImage's tracking, its root is the
            // image variable.
            MarkDepthCompare(m, o[2]);
            break;
        case OpImageRead:
        case OpImageSparseRead:
            if (!need(3)) return false;
            // Operand 2 is the image being read.
            MarkImageUse(m, o[2], false);
            break;
        case OpImageWrite:
            if (!need(1)) return false;
            // OpImageWrite has no result, so the image is operand 0.
            MarkImageUse(m, o[0], true);
            break;
        case OpImageTexelPointer: // atomics both read and write
            if (!need(3)) return false;
            // Operand 2 is the image pointer, charged as both read and written.
            MarkImageUse(m, o[2], false);
            MarkImageUse(m, o[2], true);
            break;
        default: break;
        }
    }
    if (m.entryId == 0) {
        error = "the module has no entry point";
        return false;
    }
    return true;
}

// Size in bytes of a type under its explicit layout; runtime arrays count 0.
uint32_t TypeSize(const Module& m, uint32_t typeId, uint32_t matrixStride, bool rowMajor, int depth = 0) {
    // An unknown id, or nesting deeper than 32, gives 0, which bounds recursion through cyclic
    // type graphs.
    const Instruction* t = m.Type(typeId);
    if (!t || depth > 32) return 0;
    const auto& o = t->operands;
    switch (t->opcode) {
    case OpTypeInt:
    // The width operand is in bits, so a 32-bit float is 4 bytes.
    case OpTypeFloat: return o.size() > 1 ? o[1] / 8 : 0;
    case OpTypeBool: return 4;
    // The component count times the component size: a float4 is 4 × 4 = 16 bytes.
    case OpTypeVector: return o.size() > 2 ? o[2] * TypeSize(m, o[1], 0, false, depth + 1) : 0;
    // Uses the member's MatrixStride times the column count, or the row count when row-major. For
    // example, 3 columns of vec4 with stride 16 give 48 bytes. A matrix reached without a member
    // stride gets stride 0, so size 0.
    case OpTypeMatrix: {
        if (o.size() < 3) return 0;
        const uint32_t columns = o[2];
        const Instruction* column = m.Type(o[1]);
        const uint32_t rows = column && column->operands.size() > 2 ? column->operands[2] : 0;
        return (rowMajor ? rows : columns) * matrixStride;
    }
    case OpTypeArray: {
        if (o.size() < 3) return 0;
        auto length = m.constants.find(o[2]);
        // Length times the type's ArrayStride. An unknown length constant or a missing stride
        // gives 0.
        return length == m.constants.end() ? 0 : length->second * m.Deco(typeId).arrayStride;
    }
    // The size is the furthest member end (offset plus size), not a sum: a float4 at 0 and a float
    // at 16 give 20, so trailing padding is not counted.
    case OpTypeStruct: {
        auto known = m.aggregateSizes.find(typeId);
        if (known != m.aggregateSizes.end()) return known->second;
        uint32_t size = 0;
        for (uint32_t i = 0; i + 1 < o.size(); ++i) {
            const Decorations& md = m.MemberDeco(typeId, i);
            size = std::max(size, md.offset + TypeSize(m, o[i + 1], md.matrixStride, md.rowMajor, depth + 1));
        }
        // Memoised regardless of the matrixStride and rowMajor arguments, which structs do not
        // use.
        m.aggregateSizes[typeId] = size;
        return size;
    }
    default: return 0;
    }
}

// Follows element types through at most 32 nested arrays to the innermost non-array type. A
// non-array or unknown id is returned unchanged.
uint32_t StripArrays(const Module& m, uint32_t typeId) {
    for (int guard = 0; guard < 32; ++guard) {
        const Instruction* t = m.Type(typeId);
        if (!t || (t->opcode != OpTypeArray && t->opcode != OpTypeRuntimeArray) || t->operands.size() < 2)
            return typeId;
        typeId = t->operands[1];
    }
    return typeId;
}

// Far more members than any real block; stops malformed type graphs from exploding.
constexpr size_t kMaxFlattenedMembers = 4096;
constexpr int kMaxStructNesting = 16;

// Appends one BlockMember per struct member with an absolute offset and a dotted name. A nested
// struct, or an array of structs, recurses after its parent entry, so "light" at 32 holding
// "color" at 16 yields "light" at 32, then "light.color" at 48. For arrays of structs only element
// 0's members are listed.
void FlattenMembers(const Module& m, uint32_t structId, uint32_t base, const std::string& prefix,
                    std::vector<BlockMember>& out, int depth = 0) {
    const Instruction* t = m.Type(structId);
    if (!t || t->opcode != OpTypeStruct || depth > kMaxStructNesting) return;
    // The cap also applies inside recursion, so the list is cut at 4096 entries with no error.
    for (uint32_t i = 0; i + 1 < t->operands.size() && out.size() < kMaxFlattenedMembers; ++i) {
        const uint32_t memberType = t->operands[i + 1];
        const Decorations& md = m.MemberDeco(structId, i);
        BlockMember member;
        member.name = prefix + m.MemberName(structId, i);
        member.offset = base + md.offset;
        member.matrixStride = md.matrixStride;
        const Instruction* mt = m.Type(memberType);
        if (mt && (mt->opcode == OpTypeArray || mt->opcode == OpTypeRuntimeArray))
            member.arrayStride = m.Deco(memberType).arrayStride;
        out.push_back(member);
        const uint32_t element = StripArrays(m, memberType);
        const Instruction* et = m.Type(element);
        if (et && et->opcode == OpTypeStruct)
            FlattenMembers(m, element, member.offset, member.name + ".", out, depth + 1);
    }
}

// Looks through one vector level to the component type. An int is signed when its signedness
// operand is nonzero; bools, matrices and unknown ids give Other.
ComponentType ScalarKind(const Module& m, uint32_t typeId) {
    const Instruction* t = m.Type(typeId);
    if (t && t->opcode == OpTypeVector && t->operands.size() > 1) t = m.Type(t->operands[1]);
    if (!t) return ComponentType::Other;
    if (t->opcode == OpTypeFloat) return ComponentType::Float;
    if (t->opcode == OpTypeInt && t->operands.size() > 2) return t->operands[2] ? ComponentType::Sint : ComponentType::Uint;
    return ComponentType::Other;
}

// Vectors give their size and matrices give columns times column size, so a 4x4 gives 16. Other
// known types give 1 and unknown ids 0.
uint32_t ComponentCount(const Module& m, uint32_t typeId) {
    const Instruction* t = m.Type(typeId);
    if (!t) return 0;
    if (t->opcode == OpTypeVector && t->operands.size() > 2) return t->operands[2];
    if (t->opcode == OpTypeMatrix && t->operands.size() > 2) return t->operands[2] * ComponentCount(m, t->operands[1]);
    return 1;
}

// Upper-cases the semantic and splits off its trailing digits as the index: "texcoord12" gives
// TEXCOORD and 12. A semantic without digits keeps the default index. Arrays are described by
// their element type.
StageVariable MakeStageVariable(const Module& m, const Decorations& d, uint32_t typeId) {
    StageVariable v;
    v.semantic = d.semantic;
    std::transform(v.semantic.begin(), v.semantic.end(), v.semantic.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    size_t digits = v.semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(v.semantic[digits - 1]))) --digits;
    v.semanticName = v.semantic.substr(0, digits);
    constexpr uint32_t kIndexLimit = 1u << 24; // far past any semantic index; keeps hostile digits finite
    // Stops once the index reaches 2^24, so long digit runs cannot overflow. The last step is at
    // most about ten times 2^24, which fits in 32 bits.
    for (size_t i = digits; i < v.semantic.size() && v.semanticIndex < kIndexLimit; ++i)
        v.semanticIndex = v.semanticIndex * 10 + static_cast<uint32_t>(v.semantic[i] - '0');
    v.location = d.location;
    const uint32_t element = StripArrays(m, typeId);
    v.componentCount = ComponentCount(m, element);
    v.componentType = ScalarKind(m, element);
    return v;
}

// True only when the struct has at least one member and every member is NonWritable.
bool AllMembersNonWritable(const Module& m, uint32_t structId) {
    const Instruction* t = m.Type(structId);
    if (!t || t->operands.size() < 2) return false;
    for (uint32_t i = 0; i + 1 < t->operands.size(); ++i)
        if (!m.MemberDeco(structId, i).nonWritable) return false;
    return true;
}

// A uniform buffer gets all its members and a block size. A storage buffer is read-only if the
// variable or all of its members are NonWritable. A block whose single member is a runtime array
// is described per element, with stride and element members but no blockSize; other blocks are
// described whole.
void DescribeBuffer(const Module& m, uint32_t blockId, Resource& r) {
    const Instruction* block = m.Type(blockId);
    if (r.type == DescriptorType::UniformBuffer) {
        FlattenMembers(m, blockId, 0, "", r.members);
        r.blockSize = TypeSize(m, blockId, 0, false);
        return;
    }
    r.readOnly = r.readOnly || AllMembersNonWritable(m, blockId);
    // Structured and byte-address buffers are one runtime array: describe one element.
    if (block && block->operands.size() == 2) {
        const Instruction* data = m.Type(block->operands[1]);
        if (data && data->opcode == OpTypeRuntimeArray && data->operands.size() > 1) {
            r.elementStride = m.Deco(block->operands[1]).arrayStride;
            const Instruction* element = m.Type(data->operands[1]);
            if (element && element->opcode == OpTypeStruct)
                FlattenMembers(m, data->operands[1], 0, "", r.members);
            return;
        }
    }
    FlattenMembers(m, blockId, 0, "", r.members);
    r.blockSize = TypeSize(m, blockId, 0, false);
}

// Fills r from the variable's decorations and its pointee. It peels one level of descriptor array,
// then classifies the type as sampler, image or buffer block. For any other type it returns false,
// and Reflect drops the variable without error.
bool DescribeResource(const Module& m, const Variable& v, uint32_t typeId, Resource& r) {
    const Decorations& d = m.Deco(v.id);
    r.set = d.set;
    r.binding = d.binding;
    r.readOnly = d.nonWritable;
    // Arrays of descriptors.
    const Instruction* t = m.Type(typeId);
    if (t && t->opcode == OpTypeArray && t->operands.size() > 2) {
        auto length = m.constants.find(t->operands[2]);
        // An array whose length is not an OpConstant counts as 1. A runtime array gets 0, meaning
        // unbounded.
        r.arraySize = length == m.constants.end() ? 1 : length->second;
        typeId = t->operands[1];
    } else if (t && t->opcode == OpTypeRuntimeArray && t->operands.size() > 1) {
        r.arraySize = 0;
        typeId = t->operands[1];
    }
    t = m.Type(typeId);
    if (!t) return false;
    // The image part of a combined type is classified below, but the type stays
    // CombinedImageSampler.
    if (t->opcode == OpTypeSampledImage && t->operands.size() > 1) {
        r.type = DescriptorType::CombinedImageSampler;
        t = m.Type(t->operands[1]);
        if (!t) return false;
    }
    switch (t->opcode) {
    case OpTypeSampler:
        r.type = DescriptorType::Sampler;
        r.readOnly = true;
        return true;
    case OpTypeImage: {
        const auto& o = t->operands;
        // Operands up to the image format, at o[7], must be present.
        if (o.size() < 8) return false;
        r.imageTypeId = o[0];
        r.sampledType = ScalarKind(m, o[1]);
        r.dim = static_cast<ImageDim>(o[2]);
        // Depth operand 1 means depth; 0 and 2 (unknown) count as not depth.
        r.depth = o[3] == 1;
        r.arrayed = o[4] != 0;
        r.multisampled = o[5] != 0;
        r.imageFormat = o[7];
        // Sampled operand 2 means the image is used without a sampler, making it a storage image;
        // 0 and 1 are treated as sampled.
        const bool storage = o[6] == 2;
        // A comparison glslang could not trace to its variable is charged to
        // every image declared for comparisons.
        r.depthCompared = m.depthCompared.count(v.id) != 0 || (m.untracedDepthCompare && r.depth);
        if (r.type != DescriptorType::CombinedImageSampler) {
            if (r.dim == ImageDim::Buffer)
                r.type = storage ? DescriptorType::StorageTexelBuffer : DescriptorType::UniformTexelBuffer;
            else
                r.type = storage ? DescriptorType::StorageImage : DescriptorType::SampledImage;
        }
        // Sampled images are read-only, so read and write tracking is skipped.
        if (!storage) {
            r.readOnly = true;
            return true;
        }
        auto read = m.imageRead.find(v.id);
        auto written = m.imageWritten.find(v.id);
        // Any untraced read or write is charged to every storage image in the module.
        r.imageRead = m.untracedImageRead || read != m.imageRead.end();
        r.imageWritten = m.untracedImageWrite || written != m.imageWritten.end();
        return true;
    }
    case OpTypeStruct: {
        const Decorations& bd = m.Deco(typeId);
        // A struct is a storage buffer in the StorageBuffer class or when decorated BufferBlock;
        // otherwise it is a uniform buffer.
        const bool storage = v.storage == StorageStorageBuffer || bd.bufferBlock;
        r.type = storage ? DescriptorType::StorageBuffer : DescriptorType::UniformBuffer;
        if (!storage) r.readOnly = true;
        // The variable's name wins; the block type's name is the fallback.
        if (r.name.empty()) r.name = m.Name(typeId);
        DescribeBuffer(m, typeId, r);
        return true;
    }
    default: return false;
    }
}

ShaderStage StageOf(uint32_t model) {
    switch (model) {
    case ModelVertex: return ShaderStage::Vertex;
    case ModelFragment: return ShaderStage::Pixel;
    case ModelGLCompute: return ShaderStage::Compute;
    default: return ShaderStage::Other;
    }
}

// True for a struct, or an array of structs, whose first member is BuiltIn. Such stage variables
// are skipped in Reflect.
bool IsBuiltInBlock(const Module& m, uint32_t typeId) {
    const Instruction* t = m.Type(StripArrays(m, typeId));
    if (!t || t->opcode != OpTypeStruct) return false;
    return m.MemberDeco(t->operands[0], 0).builtIn;
}

} // namespace

// out is reset first, so after a failure it holds only what was gathered before the error. Reflect
// fails on a variable without a pointer type and on a recognised resource missing its set or
// binding.
bool Reflect(std::span<const uint32_t> words, ShaderReflection& out, std::string& error) {
    out = ShaderReflection{};
    Module m;
    if (!Collect(words, m, error)) return false;
    out.stage = StageOf(m.entryModel);
    std::copy(std::begin(m.localSize), std::end(m.localSize), out.workgroupSize);

    // Maps a variable id to its index in out.resources. The indices hold only until the final
    // sort, so pairing runs before sorting.
    std::unordered_map<uint32_t, size_t> resourceOfVariable;
    for (const Variable& v : m.variables) {
        const Instruction* pointer = m.Type(v.pointerType);
        if (!pointer || pointer->opcode != OpTypePointer || pointer->operands.size() < 3) {
            error = "variable " + std::to_string(v.id) + " does not have a pointer type";
            return false;
        }
        const uint32_t pointee = pointer->operands[2];
        const Decorations& d = m.Deco(v.id);
        switch (v.storage) {
        case StorageInput:
        case StorageOutput: {
            // Built-in variables and built-in blocks are not user stage variables.
            if (d.builtIn || IsBuiltInBlock(m, pointee)) break;
            auto& list = v.storage == StorageInput ? out.inputs : out.outputs;
            list.push_back(MakeStageVariable(m, d, pointee));
            break;
        }
        case StoragePushConstant:
            out.hasPushConstants = true;
            // The variable's name is preferred, else the block type's name.
            out.pushConstants.name = m.Name(v.id).empty() ? m.Name(pointee) : m.Name(v.id);
            out.pushConstants.size = TypeSize(m, pointee, 0, false);
            FlattenMembers(m, pointee, 0, "", out.pushConstants.members);
            break;
        case StorageUniformConstant:
        case StorageUniform:
        case StorageStorageBuffer: {
            Resource r;
            r.name = m.Name(v.id);
            r.variableId = v.id;
            // Unrecognised types are dropped silently, and only recognised resources must carry
            // both a set and a binding.
            if (!DescribeResource(m, v, pointee, r)) break;
            if (!d.hasSet || !d.hasBinding) {
                error = "resource \"" + r.name + "\" has no descriptor set or binding";
                return false;
            }
            resourceOfVariable[v.id] = out.resources.size();
            out.resources.push_back(std::move(r));
            break;
        }
        default: break;
        }
    }
    // Counter pairing: the UAV's decoration names the counter variable.
    for (const auto& [variable, index] : resourceOfVariable) {
        // A counter id of 0, or one naming no recorded resource, leaves the UAV unpaired. Each
        // side stores the other's binding, which CheckConvention verifies.
        const uint32_t counterId = m.Deco(variable).counterBuffer;
        auto counter = resourceOfVariable.find(counterId);
        if (counterId == 0 || counter == resourceOfVariable.end()) continue;
        Resource& uav = out.resources[index];
        Resource& count = out.resources[counter->second];
        uav.hasCounter = true;
        uav.pairedBinding = count.binding;
        count.isCounter = true;
        count.pairedBinding = uav.binding;
    }
    auto byLocation = [](const StageVariable& a, const StageVariable& b) { return a.location < b.location; };
    std::sort(out.inputs.begin(), out.inputs.end(), byLocation);
    std::sort(out.outputs.begin(), out.outputs.end(), byLocation);
    // Sorted by set, then binding; FindRegister returns the first covering resource in this order.
    std::sort(out.resources.begin(), out.resources.end(), [](const Resource& a, const Resource& b) {
        return a.set != b.set ? a.set < b.set : a.binding < b.binding;
    });
    return true;
}

// A linear search for the first resource at exactly that set and binding, ignoring array extents.
const Resource* ShaderReflection::Find(uint32_t set, uint32_t binding) const {
    for (const Resource& r : resources)
        if (r.set == set && r.binding == binding) return &r;
    return nullptr;
}

// A linear, case-sensitive match on the resource name.
const Resource* ShaderReflection::FindByName(std::string_view name) const {
    for (const Resource& r : resources)
        if (r.name == name) return &r;
    return nullptr;
}

// Maps a register and space to a set and binding, then finds a resource whose binding range covers
// it and reports the element. A 4-element array at binding b covers b to b+3, so a register
// mapping to b+2 returns it with element 2. A runtime array reaches the end of its class's range.
const Resource* ShaderReflection::FindRegister(ShaderBindings::RegisterClass c, uint32_t shaderRegister,
                                               uint32_t space, uint32_t* arrayElement) const {
    if (!ShaderBindings::IsMappable(c, shaderRegister, space)) return nullptr;
    const uint32_t set = ShaderBindings::DescriptorSetForSpace(space);
    const uint32_t binding = ShaderBindings::BindingForRegister(c, shaderRegister);
    const uint32_t classEnd = ShaderBindings::BindingBase(c) + ShaderBindings::RegisterCount(c);
    for (const Resource& r : resources) {
        // Resources below the class's base binding belong to another class.
        if (r.set != set || r.binding > binding || r.binding < ShaderBindings::BindingBase(c)) continue;
        const uint32_t end = r.arraySize == 0 ? classEnd : r.binding + r.arraySize;
        if (binding >= end) continue;
        if (arrayElement) *arrayElement = binding - r.binding;
        return &r;
    }
    return nullptr;
}

// Both sides are upper-cased, so the name match ignores case; the index must match exactly.
const StageVariable* ShaderReflection::FindInput(std::string_view semanticName, uint32_t semanticIndex) const {
    std::string upper(semanticName);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    for (const StageVariable& v : inputs)
        if (v.semanticName == upper && v.semanticIndex == semanticIndex) return &v;
    return nullptr;
}

namespace {

using ShaderBindings::RegisterClass;

// Gives the register class a resource should occupy. A storage buffer is Counter when paired as
// one, otherwise Srv when read-only and Uav when writable. Combined image-samplers have no class.
bool ExpectedClass(const Resource& r, RegisterClass& c) {
    switch (r.type) {
    case DescriptorType::UniformBuffer: c = RegisterClass::Cbv; return true;
    case DescriptorType::Sampler: c = RegisterClass::Sampler; return true;
    case DescriptorType::SampledImage:
    case DescriptorType::UniformTexelBuffer: c = RegisterClass::Srv; return true;
    case DescriptorType::StorageImage:
    case DescriptorType::StorageTexelBuffer: c = RegisterClass::Uav; return true;
    case DescriptorType::StorageBuffer:
        c = r.isCounter ? RegisterClass::Counter : r.readOnly ? RegisterClass::Srv : RegisterClass::Uav;
        return true;
    case DescriptorType::CombinedImageSampler: return false;
    }
    return false;
}

bool EndsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// Checks each resource against the ShaderBindings convention and returns one message per problem;
// an empty list means none found. Each resource is checked for space, class range, array extent,
// counter placement and unformatted storage reads. It is then tested for overlap against each
// later resource, so every overlapping pair is reported once.
std::vector<std::string> CheckConvention(const ShaderReflection& reflection) {
    std::vector<std::string> problems;
    const auto& all = reflection.resources;
    for (size_t i = 0; i < all.size(); ++i) {
        const Resource& r = all[i];
        const std::string where = "\"" + r.name + "\" (set " + std::to_string(r.set) + ", binding " +
                                  std::to_string(r.binding) + ")";
        RegisterClass actual{}, expected{};
        uint32_t shaderRegister = 0;
        if (r.set >= ShaderBindings::kRegisterSpaceCount)
            problems.push_back(where + ": register space beyond the supported " +
                               std::to_string(ShaderBindings::kRegisterSpaceCount));
        // A binding with no register ends this resource's checks, since the later checks need its
        // class and register.
        if (!ShaderBindings::RegisterForBinding(r.binding, actual, shaderRegister)) {
            problems.push_back(where + ": binding beyond the convention's limit");
            continue;
        }
        if (!ExpectedClass(r, expected))
            problems.push_back(where + ": combined image-samplers have no HLSL register class");
        else if (expected != actual)
            problems.push_back(where + ": binding is outside the range of its register class");
        // A runtime array counts as one element. A 4-element array at register 6 of a class with 8
        // registers reaches 10 and is reported.
        const uint32_t count = std::max<uint32_t>(r.arraySize, 1);
        if (shaderRegister + count > ShaderBindings::RegisterCount(actual))
            problems.push_back(where + ": array runs past the end of its register class");
        // isCounter is set only by Reflect's pairing, so an "@count" name without it has no UAV
        // that names it.
        if (EndsWith(r.name, "@count") && !r.isCounter)
            problems.push_back(where + ": counter without its UAV (a UAV used only through "
                                       "IncrementCounter/DecrementCounter is optimised away; access the buffer too)");
        if (r.isCounter && r.binding != ShaderBindings::CounterBindingForUavBinding(r.pairedBinding))
            problems.push_back(where + ": counter is not at its UAV's counter binding");
        if ((r.type == DescriptorType::StorageImage || r.type == DescriptorType::StorageTexelBuffer) &&
            r.imageRead && r.imageFormat == Spirv::kImageFormatUnknown)
            problems.push_back(where + ": read storage image without a declared format (add [[spv::format_*]])");
        // Tests for overlap of half-open ranges in the same set: binding 2 with size 3 overlaps
        // binding 4 but not 5.
        for (size_t j = i + 1; j < all.size(); ++j) {
            const Resource& other = all[j];
            const uint32_t otherCount = std::max<uint32_t>(other.arraySize, 1);
            const bool overlap = other.set == r.set && other.binding < r.binding + count &&
                                 r.binding < other.binding + otherCount;
            if (overlap)
                problems.push_back(where + ": overlaps \"" + other.name + "\" (binding " +
                                   std::to_string(other.binding) + ")");
        }
    }
    return problems;
}

// Finds a resource by name, or else the push-constant block, then compares expected offsets
// against flattened names such as "light.color". Every mismatch is appended to error, separated by
// "; ". An elementStride of 0 skips the stride check; push constants have stride 0, so a nonzero
// expected stride fails for them.
bool CheckLayout(const ShaderReflection& reflection, std::string_view block, std::span<const ExpectedMember> expected,
                 uint32_t elementStride, std::string& error) {
    const std::vector<BlockMember>* members = nullptr;
    uint32_t stride = 0;
    if (const Resource* r = reflection.FindByName(block)) {
        members = &r->members;
        stride = r->elementStride;
    } else if (reflection.hasPushConstants && reflection.pushConstants.name == block) {
        members = &reflection.pushConstants.members;
    }
    if (!members) {
        error = "no block \"" + std::string(block) + "\" in the shader";
        return false;
    }
    // error is cleared only once the block is found, so it serves as the success flag at the end.
    error.clear();
    if (elementStride != 0 && stride != elementStride)
        error += "element stride " + std::to_string(stride) + " != " + std::to_string(elementStride) + "; ";
    for (const ExpectedMember& e : expected) {
        auto it = std::find_if(members->begin(), members->end(), [&](const BlockMember& m) { return m.name == e.name; });
        if (it == members->end())
            error += std::string("member ") + e.name + " missing; ";
        else if (it->offset != e.offset)
            error += std::string("member ") + e.name + " at " + std::to_string(it->offset) + " != " +
                     std::to_string(e.offset) + "; ";
    }
    return error.empty();
}

} // namespace SpirvReflection
