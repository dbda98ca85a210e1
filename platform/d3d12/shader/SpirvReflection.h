// What the Direct3D 12 layer needs to know about one compiled shader: its
// descriptors (set, binding, kind, image shape and format, array size), the
// UAV-counter pairing, the vertex inputs by semantic, the pixel outputs, the
// push-constant block and the workgroup size; plus the byte layouts of its
// constant and structured buffers for the build's layout checks.
//
// Bindings follow ShaderBindings.h. An HLSL resource array is one binding
// with `arraySize` elements: register t(K + i) of a table is element i of the
// binding of tK, found with FindRegister.
#pragma once

#include "ShaderBindings.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace SpirvReflection {

enum class ShaderStage : uint32_t { Vertex, Pixel, Compute, Other };

enum class DescriptorType : uint32_t {
    UniformBuffer,        // cbuffer, ConstantBuffer<T>
    StorageBuffer,        // (RW)StructuredBuffer, (RW)ByteAddressBuffer, Append/Consume, counters
    SampledImage,         // Texture*
    StorageImage,         // RWTexture*
    Sampler,              // SamplerState, SamplerComparisonState
    CombinedImageSampler, // not produced from HLSL, reported for completeness
    UniformTexelBuffer,   // Buffer<T>
    StorageTexelBuffer,   // RWBuffer<T>
};

// Values of SPIR-V's Dim, so the layer can map them directly.
enum class ImageDim : uint32_t { Dim1D = 0, Dim2D = 1, Dim3D = 2, Cube = 3, Rect = 4, Buffer = 5, None = 0xFFFFFFFFu };

enum class ComponentType : uint32_t { Float, Sint, Uint, Other };

struct BlockMember {
    std::string name;         // nested struct members as "outer.inner"
    uint32_t offset = 0;      // from the start of the block (of one element for structured buffers)
    uint32_t arrayStride = 0; // 0 unless the member is an array
    uint32_t matrixStride = 0;
};

struct Resource {
    std::string name; // the variable's name, or the block's type name when the variable has none (cbuffers)
    uint32_t set = 0;
    uint32_t binding = 0;
    DescriptorType type = DescriptorType::UniformBuffer;
    uint32_t arraySize = 1; // 0 for a runtime-sized array

    // Images and texel buffers.
    ImageDim dim = ImageDim::None;
    bool arrayed = false;
    bool multisampled = false;
    bool depth = false;
    // Sampled with a depth comparison (SampleCmp*, GatherCmp*): a view bound
    // here needs a format Vulkan can compare.
    bool depthCompared = false;
    ComponentType sampledType = ComponentType::Other;
    uint32_t imageFormat = 0; // SPIR-V ImageFormat; 0 = Unknown

    // Declared read-only (SRVs) vs. writable (UAVs, storage images without NonWritable).
    bool readOnly = false;
    // Storage images: whether the shader reads or writes it.
    bool imageRead = false;
    bool imageWritten = false;

    // Counter pairing: a UAV with a hidden counter names its counter's binding,
    // and the counter names its UAV's binding (both in the same set).
    bool isCounter = false;
    bool hasCounter = false;
    uint32_t pairedBinding = 0;

    // Buffers: layout of the block (cbuffer members, or one structured element).
    std::vector<BlockMember> members;
    uint32_t elementStride = 0; // structured / byte-address buffers: ArrayStride of the data array
    uint32_t blockSize = 0;     // uniform buffers: bytes up to the end of the last member

    // Result ids in the module, for tools that rewrite it.
    uint32_t variableId = 0;
    uint32_t imageTypeId = 0; // images and texel buffers
};

struct StageVariable {
    std::string semantic;      // as written in HLSL, upper-cased by glslang: "TEXCOORD1"
    std::string semanticName;  // "TEXCOORD"
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    uint32_t componentCount = 0;
    ComponentType componentType = ComponentType::Other;
};

struct PushConstantBlock {
    std::string name;
    uint32_t size = 0;
    std::vector<BlockMember> members;
};

struct ShaderReflection {
    ShaderStage stage = ShaderStage::Other;
    std::vector<Resource> resources;
    std::vector<StageVariable> inputs;  // non-built-in inputs, by location
    std::vector<StageVariable> outputs; // non-built-in outputs, by location (pixel: render-target index)
    bool hasPushConstants = false;
    PushConstantBlock pushConstants;
    uint32_t workgroupSize[3] = {0, 0, 0};

    const Resource* Find(uint32_t set, uint32_t binding) const;
    const Resource* FindByName(std::string_view name) const;
    // The resource that register `shaderRegister` of class `c` in `space` lands in, with
    // its array element; null when the shader does not use that register.
    const Resource* FindRegister(ShaderBindings::RegisterClass c, uint32_t shaderRegister, uint32_t space,
                                 uint32_t* arrayElement = nullptr) const;
    const StageVariable* FindInput(std::string_view semanticName, uint32_t semanticIndex) const;
};

// Reflects the "main" entry point of a module; false with a reason when the words are malformed.
bool Reflect(std::span<const uint32_t> words, ShaderReflection& out, std::string& error);

// Problems that make a module unusable under the binding convention: bindings that
// collide or fall outside their register class, counters without their UAV, storage
// images that are read without a declared format (lavapipe cannot read those).
std::vector<std::string> CheckConvention(const ShaderReflection& reflection);

// One expected member of a C++ record shared with a shader.
struct ExpectedMember {
    const char* name;
    uint32_t offset;
};

// Compares a reflected block (by resource name; the push block by its name too) with a
// C++ record: every expected member must exist at its offset, and for structured
// buffers `elementStride` must equal the record's size (pass 0 to skip that check).
bool CheckLayout(const ShaderReflection& reflection, std::string_view block, std::span<const ExpectedMember> expected,
                 uint32_t elementStride, std::string& error);

} // namespace SpirvReflection
