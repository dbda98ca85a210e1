/*
 * Checks what reflection reports for the compiled display shaders and for small purpose-built
 * shaders. Each resource is located by name and then by register, and its set, binding, descriptor
 * type, image traits, block members and stage inputs and outputs are compared with tables of
 * expected values. The expected bindings are computed through ShaderBindings::BindingForRegister
 * rather than written as numbers, so these tests follow the header's register bases. The final
 * tests check that the build's glslang flags use those same bases and that binding-to-register
 * mapping round-trips at the edges of each class.
 */
#include "ShaderTestSupport.h"

#include "CompiledShaders/BicubicHorizontalUpsamplePS.h"
#include "CompiledShaders/BicubicVerticalUpsamplePS.h"
#include "CompiledShaders/BilinearUpsamplePS.h"
#include "CompiledShaders/MagnifyPixelsPS.h"
#include "CompiledShaders/OverlayCopyPS.h"
#include "CompiledShaders/PresentHDRPS.h"
#include "CompiledShaders/PresentSDRPS.h"
#include "CompiledShaders/ScreenQuadVS.h"
#include "CompiledShaders/SharpeningUpsamplePS.h"

#include "CompiledShaders/CounterQueuesCS.h"
#include "CompiledShaders/PushConstantsCS.h"
#include "CompiledShaders/RegistersPS.h"
#include "CompiledShaders/VertexInputsVS.h"

#include <algorithm>
#include <sstream>
#include <vector>

using namespace SpirvReflection;
using ShaderBindings::BindingForRegister;
using ShaderBindings::RegisterClass;

namespace {

// One expected descriptor, written as an HLSL register (class, index, space) plus the descriptor
// type that reflection should report for it.
struct ExpectedResource {
    const char* name;
    RegisterClass kind;
    uint32_t shaderRegister;
    uint32_t space;
    DescriptorType type;
};

struct ExpectedBlockMember {
    const char* name;
    uint32_t offset;
};

// Expected reflection for one display shader. The resources list must match the reflected
// resources in count, though not in order, since each entry is looked up by name.
struct DisplayShaderCase {
    const char* name;
    std::vector<uint32_t> words;
    ShaderStage stage;
    std::vector<ExpectedResource> resources;
    const char* constantBlock; // at b0, or null
    std::vector<ExpectedBlockMember> constants;
    uint32_t outputComponents; // render target 0; 0 for the vertex shader
};

// Expands to two initializers, the shader name as a string and its words from the embedded
// g_p<name> array. It fills the first two fields of DisplayShaderCase.
#define SHADER(name) #name, ShaderWords(g_p##name, sizeof(g_p##name))

const ExpectedResource kColorTex{"ColorTex", RegisterClass::Srv, 0, 0, DescriptorType::SampledImage};
const ExpectedResource kOverlay{"Overlay", RegisterClass::Srv, 1, 0, DescriptorType::SampledImage};
const ExpectedResource kLinear{"LinearClampSampler", RegisterClass::Sampler, 0, 0, DescriptorType::Sampler};
const ExpectedResource kPoint{"PointClampSampler", RegisterClass::Sampler, 1, 0, DescriptorType::Sampler};

// Every display shader puts its constant block at b0 in space 0. Only the block name differs, for
// example "Constants" versus "CB0".
ExpectedResource Constants(const char* name) { return {name, RegisterClass::Cbv, 0, 0, DescriptorType::UniformBuffer}; }

// Built fresh on each call. Two tests iterate the list, and each reflects the words itself.
std::vector<DisplayShaderCase> DisplayShaders() {
    // Shared by both bicubic passes: TextureSize at offset 0 and A at offset 8.
    const std::vector<ExpectedBlockMember> bicubic = {{"TextureSize", 0}, {"A", 8}};
    return {
        {SHADER(ScreenQuadVS), ShaderStage::Vertex, {}, nullptr, {}, 0},
        {SHADER(OverlayCopyPS), ShaderStage::Pixel, {kColorTex}, nullptr, {}, 4},
        {SHADER(PresentSDRPS), ShaderStage::Pixel, {kColorTex}, nullptr, {}, 3},
        {SHADER(MagnifyPixelsPS), ShaderStage::Pixel, {kColorTex, kPoint, Constants("Constants")}, "Constants",
         {{"ScaleFactor", 0}}, 3},
        {SHADER(BilinearUpsamplePS), ShaderStage::Pixel, {kColorTex, kLinear}, nullptr, {}, 3},
        {SHADER(BicubicHorizontalUpsamplePS), ShaderStage::Pixel, {kColorTex, Constants("Constants")}, "Constants",
         bicubic, 3},
        {SHADER(BicubicVerticalUpsamplePS), ShaderStage::Pixel, {kColorTex, Constants("Constants")}, "Constants",
         bicubic, 3},
        {SHADER(SharpeningUpsamplePS), ShaderStage::Pixel, {kColorTex, kLinear, Constants("Constants")}, "Constants",
         {{"UVOffset0", 0}, {"UVOffset1", 8}, {"WA", 16}, {"WB", 20}}, 3},
        {SHADER(PresentHDRPS), ShaderStage::Pixel, {kColorTex, kOverlay, kLinear, Constants("CB0")}, "CB0",
         {{"RcpDstSize", 0}, {"PaperWhite", 8}, {"MaxBrightness", 12}, {"DebugMode", 16}}, 3},
    };
}

// The "Present" root signature passes six 32-bit root constants at b0.
constexpr uint32_t kPresentRootConstantBytes = 6 * 4;

} // namespace

// For every display shader, reflection must pass CheckConvention, have no push constants, and
// report exactly the listed resources. Each resource must be a single, read-only binding that
// FindRegister maps back to the same Resource pointer.
TEST(DisplayShaderReflection, ResourcesFollowTheConventionAndThePresentLayout) {
    for (const DisplayShaderCase& c : DisplayShaders()) {
        SCOPED_TRACE(c.name);
        const ShaderReflection r = ReflectWords(c.words);
        EXPECT_EQ(r.stage, c.stage);
        EXPECT_TRUE(CheckConvention(r).empty());
        EXPECT_FALSE(r.hasPushConstants);
        ASSERT_EQ(r.resources.size(), c.resources.size());
        for (const ExpectedResource& e : c.resources) {
            SCOPED_TRACE(e.name);
            const Resource* found = r.FindByName(e.name);
            ASSERT_NE(found, nullptr);
            // Display shaders only use space 0, so the set is compared with the space directly.
            EXPECT_EQ(found->set, e.space);
            EXPECT_EQ(found->binding, BindingForRegister(e.kind, e.shaderRegister));
            EXPECT_EQ(found->type, e.type);
            EXPECT_EQ(found->arraySize, 1u);
            EXPECT_TRUE(found->readOnly);
            EXPECT_EQ(r.FindRegister(e.kind, e.shaderRegister, e.space), found);
            if (e.type == DescriptorType::SampledImage) {
                EXPECT_EQ(found->dim, ImageDim::Dim2D);
                EXPECT_EQ(found->sampledType, ComponentType::Float);
                EXPECT_FALSE(found->arrayed || found->multisampled);
            }
        }
        if (c.constantBlock) {
            const Resource* block = r.FindByName(c.constantBlock);
            ASSERT_NE(block, nullptr);
            // The block is passed as root constants, so it must fit in 24 bytes.
            // SharpeningUpsamplePS is the tightest case, with its last member WB at offset 20.
            EXPECT_LE(block->blockSize, kPresentRootConstantBytes);
            ASSERT_EQ(block->members.size(), c.constants.size());
            for (size_t i = 0; i < c.constants.size(); ++i) {
                EXPECT_EQ(block->members[i].name, c.constants[i].name);
                EXPECT_EQ(block->members[i].offset, c.constants[i].offset);
            }
        }
        if (c.stage == ShaderStage::Pixel) {
            ASSERT_EQ(r.outputs.size(), 1u);
            EXPECT_EQ(r.outputs[0].location, 0u);
            // semantic is the name and index joined, so render target 0 reads "SV_TARGET0".
            // componentCount is 4 for OverlayCopyPS and 3 for the rest.
            EXPECT_EQ(r.outputs[0].semantic, "SV_TARGET0");
            EXPECT_EQ(r.outputs[0].componentCount, c.outputComponents);
        }
    }
}

// The vertex shader's only output must feed every pixel shader. Each pixel-shader input must be
// TEXCOORD0 at the same location; a pixel shader with no inputs passes trivially.
TEST(DisplayShaderReflection, ScreenQuadTexCoordMeetsThePixelShadersInput) {
    const ShaderReflection vs = REFLECT_SHADER(g_pScreenQuadVS);
    EXPECT_TRUE(vs.inputs.empty()) << "SV_VertexID is a built-in, not an attribute";
    ASSERT_EQ(vs.outputs.size(), 1u);
    EXPECT_EQ(vs.outputs[0].semanticName, "TEXCOORD");
    EXPECT_EQ(vs.outputs[0].semanticIndex, 0u);
    EXPECT_EQ(vs.outputs[0].componentCount, 2u);
    for (const DisplayShaderCase& c : DisplayShaders()) {
        if (c.stage != ShaderStage::Pixel) continue;
        SCOPED_TRACE(c.name);
        const ShaderReflection ps = ReflectWords(c.words);
        for (const StageVariable& in : ps.inputs) {
            EXPECT_EQ(in.semantic, "TEXCOORD0");
            EXPECT_EQ(in.location, vs.outputs[0].location);
        }
    }
}

TEST(ShaderReflection, RegistersOfEveryClassMapToTheirBindingsInTheirSpaces) {
    // RegistersPS declares one or more registers of each class in spaces 0 and 2, including
    // arrays, a cube map, a texel buffer, structured buffers and a storage image.
    const ShaderReflection r = REFLECT_SHADER(g_pRegistersPS);
    EXPECT_TRUE(CheckConvention(r).empty());
    const ExpectedResource expected[] = {
        {"Frame", RegisterClass::Cbv, 3, 0, DescriptorType::UniformBuffer},
        {"Material", RegisterClass::Cbv, 1, 2, DescriptorType::UniformBuffer},
        {"Linear", RegisterClass::Sampler, 2, 0, DescriptorType::Sampler},
        {"Shadow", RegisterClass::Sampler, 0, 2, DescriptorType::Sampler},
        {"Albedo", RegisterClass::Srv, 5, 0, DescriptorType::SampledImage},
        {"Sky", RegisterClass::Srv, 1, 2, DescriptorType::SampledImage},
        {"ShadowMaps", RegisterClass::Srv, 9, 2, DescriptorType::SampledImage},
        {"SceneTextures", RegisterClass::Srv, 64, 0, DescriptorType::SampledImage},
        {"Palette", RegisterClass::Srv, 7, 0, DescriptorType::UniformTexelBuffer},
        {"Indices", RegisterClass::Srv, 8, 0, DescriptorType::StorageBuffer},
        {"Ids", RegisterClass::Uav, 2, 0, DescriptorType::StorageImage},
        {"Stats", RegisterClass::Uav, 1, 2, DescriptorType::StorageBuffer},
    };
    ASSERT_EQ(r.resources.size(), std::size(expected));
    for (const ExpectedResource& e : expected) {
        SCOPED_TRACE(e.name);
        const Resource* found = r.FindByName(e.name);
        ASSERT_NE(found, nullptr);
        // Here the set is derived through DescriptorSetForSpace, because space 2 is involved. Only
        // UAVs are writable, so readOnly is true for every other class.
        EXPECT_EQ(found->set, ShaderBindings::DescriptorSetForSpace(e.space));
        EXPECT_EQ(found->binding, BindingForRegister(e.kind, e.shaderRegister));
        EXPECT_EQ(found->type, e.type);
        EXPECT_EQ(found->readOnly, e.kind != RegisterClass::Uav);
    }
    EXPECT_EQ(r.FindByName("Sky")->dim, ImageDim::Cube);
    EXPECT_TRUE(r.FindByName("ShadowMaps")->arrayed);
    EXPECT_EQ(r.FindByName("Palette")->dim, ImageDim::Buffer);
    EXPECT_EQ(r.FindByName("Indices")->elementStride, 4u);
    EXPECT_EQ(r.FindByName("Ids")->sampledType, ComponentType::Uint);
    // Ids is only written, so its format is expected to be 0.
    EXPECT_EQ(r.FindByName("Ids")->imageFormat, 0u) << "write-only: the post-pass drops glslang's R32ui";

    // t64-t68 is one binding of five elements.
    const Resource* scene = r.FindByName("SceneTextures");
    EXPECT_EQ(scene->arraySize, 5u);
    // 99 is a sentinel, so the test can tell that FindRegister actually wrote the element index.
    // Register t66 is element 66 - 64 = 2 of SceneTextures.
    uint32_t element = 99;
    EXPECT_EQ(r.FindRegister(RegisterClass::Srv, 66, 0, &element), scene);
    EXPECT_EQ(element, 2u);
    // t69 is one past t64–t68. The same register in space 1, or a UAV at u5, must not match
    // anything.
    EXPECT_EQ(r.FindRegister(RegisterClass::Srv, 69, 0), nullptr);
    EXPECT_EQ(r.FindRegister(RegisterClass::Srv, 64, 1), nullptr);
    EXPECT_EQ(r.FindRegister(RegisterClass::Uav, 5, 0), nullptr);

    ASSERT_EQ(r.outputs.size(), 2u);
    EXPECT_EQ(r.outputs[0].location, 0u);
    // Locations follow the semantic index, not declaration order: SV_TARGET2 lands at location 2,
    // leaving location 1 empty.
    EXPECT_EQ(r.outputs[1].location, 2u);
    EXPECT_EQ(r.outputs[1].semanticName, "SV_TARGET");
    EXPECT_EQ(r.outputs[1].semanticIndex, 2u);
}

TEST(ShaderReflection, VertexInputsAreFoundBySemantic) {
    const ShaderReflection r = REFLECT_SHADER(g_pVertexInputsVS);
    EXPECT_EQ(r.stage, ShaderStage::Vertex);
    struct Input {
        const char* name;
        uint32_t index, location, components;
        ComponentType type;
    } const expected[] = {
        {"POSITION", 0, 0, 3, ComponentType::Float}, {"NORMAL", 0, 1, 3, ComponentType::Float},
        {"TEXCOORD", 0, 2, 2, ComponentType::Float}, {"TEXCOORD", 1, 3, 2, ComponentType::Float},
        {"BLENDINDICES", 0, 4, 4, ComponentType::Uint},
    };
    // Built-ins like SV_InstanceID do not become inputs, so the count covers only the five
    // semantic attributes.
    ASSERT_EQ(r.inputs.size(), std::size(expected)) << "SV_InstanceID must not be an attribute";
    for (const Input& e : expected) {
        SCOPED_TRACE(std::string(e.name) + std::to_string(e.index));
        const StageVariable* v = r.FindInput(e.name, e.index);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->location, e.location);
        EXPECT_EQ(v->componentCount, e.components);
        EXPECT_EQ(v->componentType, e.type);
    }
    // A different-case name still finds TEXCOORD1, while index 2 was never declared and gives
    // null.
    EXPECT_NE(r.FindInput("TexCoord", 1), nullptr) << "semantics match case-insensitively";
    EXPECT_EQ(r.FindInput("TEXCOORD", 2), nullptr);
}

// CounterQueuesCS is the module the post-pass rewrote. After that pass, no resource may remain at
// set 0, binding 0.
TEST(ShaderReflection, CountersSitBesideTheirUavsInTheUavsSet) {
    const ShaderReflection r = REFLECT_SHADER(g_pCounterQueuesCS);
    EXPECT_TRUE(CheckConvention(r).empty());
    EXPECT_EQ(r.Find(0, 0), nullptr) << "no counter may stay at set 0, binding 0";
    struct Queue {
        const char* name;
        uint32_t shaderRegister, space;
    } const queues[] = {{"Output", 1, 1}, {"Input", 2, 1}, {"Slots", 3, 1}, {"Histogram", 5, 0}};
    for (const Queue& q : queues) {
        SCOPED_TRACE(q.name);
        const Resource* uav = r.FindByName(q.name);
        ASSERT_NE(uav, nullptr);
        EXPECT_EQ(uav->set, q.space);
        EXPECT_EQ(uav->binding, BindingForRegister(RegisterClass::Uav, q.shaderRegister));
        // The UAV and its counter point at each other through pairedBinding. The counter sits at
        // the Counter binding for the same register, in the UAV's own set, and is named after the
        // UAV with "@count" appended.
        ASSERT_TRUE(uav->hasCounter);
        EXPECT_EQ(uav->pairedBinding, BindingForRegister(RegisterClass::Counter, q.shaderRegister));
        const Resource* counter = r.FindRegister(RegisterClass::Counter, q.shaderRegister, q.space);
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->name, std::string(q.name) + "@count");
        EXPECT_TRUE(counter->isCounter);
        EXPECT_EQ(counter->type, DescriptorType::StorageBuffer);
        EXPECT_EQ(counter->pairedBinding, uav->binding);
    }
    const Resource* output = r.FindByName("Output");
    // The structured element is 16 bytes, and its second member, id, starts at byte 12.
    EXPECT_EQ(output->elementStride, 16u);
    ASSERT_EQ(output->members.size(), 2u);
    EXPECT_EQ(output->members[1].name, "id");
    EXPECT_EQ(output->members[1].offset, 12u);
    EXPECT_EQ(r.workgroupSize[0], 64u);
}

TEST(ShaderReflection, PushConstantsStorageFormatsAndWorkgroup) {
    const ShaderReflection r = REFLECT_SHADER(g_pPushConstantsCS);
    EXPECT_TRUE(CheckConvention(r).empty());
    EXPECT_EQ(r.stage, ShaderStage::Compute);
    // The workgroup size is read per axis, giving 8×4×2.
    EXPECT_EQ(r.workgroupSize[0], 8u);
    EXPECT_EQ(r.workgroupSize[1], 4u);
    EXPECT_EQ(r.workgroupSize[2], 2u);

    ASSERT_TRUE(r.hasPushConstants);
    EXPECT_EQ(r.pushConstants.name, "Push");
    // The push block is 28 bytes with three members; "origin" starts at 16 and the last member at
    // 24.
    EXPECT_EQ(r.pushConstants.size, 28u);
    ASSERT_EQ(r.pushConstants.members.size(), 3u);
    EXPECT_EQ(r.pushConstants.members[1].name, "origin");
    EXPECT_EQ(r.pushConstants.members[1].offset, 16u);
    EXPECT_EQ(r.pushConstants.members[2].offset, 24u);

    const Resource* lighting = r.FindByName("Lighting");
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(lighting->type, DescriptorType::StorageImage);
    // Lighting is both read and written, so it keeps its declared format and is not read-only.
    EXPECT_EQ(lighting->imageFormat, 8u); // R11fG11fB10f, from [[spv::format_r11fg11fb10f]]
    EXPECT_TRUE(lighting->imageRead);
    EXPECT_TRUE(lighting->imageWritten);
    EXPECT_FALSE(lighting->readOnly);
    const Resource* result = r.FindByName("Result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->imageFormat, 0u) << "write-only: glslang's default Rgba32f is dropped";
    EXPECT_FALSE(result->imageRead);
    EXPECT_TRUE(result->imageWritten);
}

// The flags the build passes to glslang are the header's bases.
TEST(ShaderBindingConvention, GlslangFlagsAreTheHeadersBases) {
    // The macro holds the glslang command-line flags as one whitespace-separated string.
    std::istringstream flags(CORVADEL_GLSLANG_BINDING_FLAGS);
    std::vector<std::string> words;
    for (std::string w; flags >> w;) words.push_back(w);
    EXPECT_NE(std::find(words.begin(), words.end(), "--hlsl-iomap"), words.end());
    // Returns the number following a flag. It returns -1 when the flag is absent or is the last
    // word, so a missing shift fails the comparison instead of reading past the end.
    auto shift = [&](const char* flag) {
        auto it = std::find(words.begin(), words.end(), flag);
        return it == words.end() || it + 1 == words.end() ? -1 : std::stoi(*(it + 1));
    };
    EXPECT_EQ(shift("--shift-cbuffer-binding"), int(ShaderBindings::kCbvBindingBase));
    EXPECT_EQ(shift("--shift-sampler-binding"), int(ShaderBindings::kSamplerBindingBase));
    EXPECT_EQ(shift("--shift-texture-binding"), int(ShaderBindings::kSrvBindingBase));
    EXPECT_EQ(shift("--shift-UAV-binding"), int(ShaderBindings::kUavBindingBase));
}

TEST(ShaderBindingConvention, BindingsRoundTripToRegisters) {
    for (RegisterClass c : {RegisterClass::Cbv, RegisterClass::Sampler, RegisterClass::Srv, RegisterClass::Uav,
                            RegisterClass::Counter}) {
        // Checks the first and last register of each class. Each must map to a binding and back to
        // the same class and register.
        for (uint32_t reg : {0u, ShaderBindings::RegisterCount(c) - 1}) {
            RegisterClass back{};
            uint32_t backRegister = 0;
            ASSERT_TRUE(ShaderBindings::RegisterForBinding(ShaderBindings::BindingForRegister(c, reg), back, backRegister));
            EXPECT_EQ(back, c);
            EXPECT_EQ(backRegister, reg);
        }
        // Each case goes one step out of range for a register, a range, or a space. Register
        // RegisterCount(c) is past the end, and a RegisterCount(c)-long range starting at register
        // 1 overruns the last register by one. Space kRegisterSpaceCount is past the last space.
        EXPECT_FALSE(ShaderBindings::IsMappable(c, ShaderBindings::RegisterCount(c), 0));
        EXPECT_FALSE(ShaderBindings::IsMappable(c, 1, 0, ShaderBindings::RegisterCount(c)));
        EXPECT_FALSE(ShaderBindings::IsMappable(c, 0, ShaderBindings::kRegisterSpaceCount));
    }
}
