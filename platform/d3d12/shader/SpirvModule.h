// A read-only walk over a SPIR-V binary: the instruction stream, literal
// strings and the handful of enumerants that reflection and the build's
// post-pass look at. Plain words, no external library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Spirv {

inline constexpr uint32_t kMagic = 0x07230203;
inline constexpr size_t kHeaderWords = 5;
inline constexpr size_t kBoundWord = 3;

enum Op : uint32_t {
    OpName = 5,
    OpMemberName = 6,
    OpEntryPoint = 15,
    OpExecutionMode = 16,
    OpCapability = 17,
    OpTypeVoid = 19,
    OpTypeBool = 20,
    OpTypeInt = 21,
    OpTypeFloat = 22,
    OpTypeVector = 23,
    OpTypeMatrix = 24,
    OpTypeImage = 25,
    OpTypeSampler = 26,
    OpTypeSampledImage = 27,
    OpTypeArray = 28,
    OpTypeRuntimeArray = 29,
    OpTypeStruct = 30,
    OpTypePointer = 32,
    OpConstant = 43,
    OpFunctionParameter = 55,
    OpVariable = 59,
    OpImageTexelPointer = 60,
    OpLoad = 61,
    OpAccessChain = 65,
    OpInBoundsAccessChain = 66,
    OpDecorate = 71,
    OpMemberDecorate = 72,
    OpCopyObject = 83,
    OpSampledImage = 86,
    OpImageSampleDrefImplicitLod = 89,
    OpImageSampleDrefExplicitLod = 90,
    OpImageSampleProjDrefImplicitLod = 93,
    OpImageSampleProjDrefExplicitLod = 94,
    OpImageDrefGather = 97,
    OpImageRead = 98,
    OpImageWrite = 99,
    OpImageSparseSampleDrefImplicitLod = 307,
    OpImageSparseSampleDrefExplicitLod = 308,
    OpImageSparseSampleProjDrefImplicitLod = 311,
    OpImageSparseSampleProjDrefExplicitLod = 312,
    OpImageSparseDrefGather = 316,
    OpImageSparseRead = 320,
    OpExecutionModeId = 331,
    OpDecorateId = 332,
    OpDecorateString = 5632,
};

enum Decoration : uint32_t {
    DecorationBlock = 2,
    DecorationBufferBlock = 3,
    DecorationRowMajor = 4,
    DecorationArrayStride = 6,
    DecorationMatrixStride = 7,
    DecorationBuiltIn = 11,
    DecorationNonWritable = 24,
    DecorationNonReadable = 25,
    DecorationLocation = 30,
    DecorationBinding = 33,
    DecorationDescriptorSet = 34,
    DecorationOffset = 35,
    DecorationCounterBuffer = 5634,
    DecorationUserSemantic = 5635,
};

enum StorageClass : uint32_t {
    StorageUniformConstant = 0,
    StorageInput = 1,
    StorageUniform = 2,
    StorageOutput = 3,
    StoragePushConstant = 9,
    StorageStorageBuffer = 12,
};

enum ExecutionModel : uint32_t { ModelVertex = 0, ModelFragment = 4, ModelGLCompute = 5 };
inline constexpr uint32_t kExecutionModeLocalSize = 17;
inline constexpr uint32_t kDimBuffer = 5;
inline constexpr uint32_t kImageFormatUnknown = 0;
inline constexpr uint32_t kCapabilityStorageImageWriteWithoutFormat = 56;
inline constexpr size_t kImageFormatOperand = 7; // of OpTypeImage

struct Instruction {
    uint32_t opcode;
    std::span<const uint32_t> operands; // the words after the opcode word
    size_t offset;                       // word index of the opcode word in the module
};

// Splits a module into instructions; false (with a reason) for a malformed stream.
bool ParseInstructions(std::span<const uint32_t> words, std::vector<Instruction>& out, std::string& error);

// A nul-terminated literal string starting at operands[first]; `consumed` gets its word count.
std::string LiteralString(std::span<const uint32_t> operands, size_t first, size_t* consumed = nullptr);

} // namespace Spirv
