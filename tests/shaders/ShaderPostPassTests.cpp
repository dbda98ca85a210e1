/*
 * Tests the SPIR-V post-pass that runs after glslang and the binding remapper. Raw .spv files from
 * CORVADEL_RAW_SHADER_DIR are fed to ShaderPostPass::Run, and the result is compared against the
 * embedded CompiledShaders headers, so the build output must be exactly what the pass produces.
 * Other tests hand-patch or truncate modules to check that convention breaks, unformatted read
 * images and malformed input are refused without crashing. SpirvBindingRemap is checked by moving
 * one resource and reflecting before and after.
 */
#include "ShaderTestSupport.h"

#include "ShaderPostPass.h"
#include "shader/SpirvBindingRemap.h"
#include "shader/SpirvModule.h"

#include "CompiledShaders/CounterQueuesCS.h"
#include "CompiledShaders/PushConstantsCS.h"

#include <fstream>
#include <iterator>

using namespace SpirvReflection;

namespace {

// Loads the unprocessed glslang output for one shader. An empty read is reported but still
// returned, so the caller sees a failure and not a crash.
std::vector<uint32_t> ReadRawShader(const char* name) {
    std::ifstream file(std::string(CORVADEL_RAW_SHADER_DIR) + "/" + name + ".spv", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << name;
    return ShaderWords(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool AnyContains(const std::vector<std::string>& messages, const std::string& text) {
    for (const std::string& m : messages)
        if (m.find(text) != std::string::npos) return true;
    return false;
}

} // namespace

// The raw module must first show the fault the pass exists to fix. Its four counters all sit at
// set 0, binding 0, and CheckConvention reports them.
TEST(ShaderPostPass, MovesGlslangsCountersOutOfSetZeroBindingZero) {
    std::vector<uint32_t> words = ReadRawShader("CounterQueuesCS");
    const ShaderReflection before = ReflectWords(words);
    size_t stacked = 0;
    for (const Resource& r : before.resources) stacked += r.set == 0 && r.binding == 0;
    EXPECT_EQ(stacked, 4u) << "glslang stacks every counter at set 0, binding 0";
    EXPECT_FALSE(CheckConvention(before).empty());

    std::vector<std::string> errors;
    // Run rewrites words in place, so the equality check below compares the pass output with the
    // embedded header byte for byte.
    ASSERT_TRUE(ShaderPostPass::Run(words, errors)) << (errors.empty() ? "" : errors[0]);
    // The build embeds exactly what the pass produced.
    EXPECT_EQ(words, ShaderWords(g_pCounterQueuesCS, sizeof(g_pCounterQueuesCS)));
}

// Each case is a raw module whose layout the pass must reject. The check only needs some error to
// contain the given fragment, so the wording elsewhere in a message is free.
TEST(ShaderPostPass, RefusesModulesThatBreakTheConvention) {
    struct Case {
        const char* shader;
        const char* message;
    } const cases[] = {
        {"OverlappingArraysCS", "overlaps"},
        {"UnpairedCounterCS", "counter without its UAV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader);
        std::vector<uint32_t> words = ReadRawShader(c.shader);
        std::vector<std::string> errors;
        EXPECT_FALSE(ShaderPostPass::Run(words, errors));
        EXPECT_TRUE(AnyContains(errors, c.message)) << (errors.empty() ? "no message" : errors[0]);
    }
}

// The compiled shader is patched so that the one image declared R11fG11fB10f gets an unknown
// format. That gives a read storage image with no format, which glslang never emits on its own.
TEST(ShaderPostPass, FlagsAReadStorageImageWithoutFormat) {
    // glslang always picks a format; strip Lighting's to get the case lavapipe cannot run.
    std::vector<uint32_t> words = ShaderWords(g_pPushConstantsCS, sizeof(g_pPushConstantsCS));
    std::vector<Spirv::Instruction> code;
    std::string error;
    ASSERT_TRUE(Spirv::ParseInstructions(words, code, error));
    constexpr uint32_t kR11fG11fB10f = 8;
    // In the standard SPIR-V layout, OpTypeImage operands are result id, sampled type, dim, depth,
    // arrayed, MS, sampled, then format. The format is therefore operand 7.
    constexpr size_t kFormatOperand = 7;
    size_t patched = 0;
    for (const Spirv::Instruction& in : code) {
        if (in.opcode == Spirv::OpTypeImage && in.operands[kFormatOperand] == kR11fG11fB10f) {
            // offset is the instruction's first word, the opcode/word-count word, so the +1 skips
            // it to reach operand 0.
            words[in.offset + 1 + kFormatOperand] = Spirv::kImageFormatUnknown;
            ++patched;
        }
    }
    // Exactly one image is patched. If the shader later gained a second R11fG11fB10f image, this
    // assert stops the test from silently patching the wrong case.
    ASSERT_EQ(patched, 1u);
    std::vector<std::string> errors;
    EXPECT_FALSE(ShaderPostPass::Run(words, errors));
    EXPECT_TRUE(AnyContains(errors, "without a declared format"));
    // Result is only written, so it must not be flagged even though its format is also unknown.
    EXPECT_FALSE(AnyContains(errors, "\"Result\"")) << "a write-only image needs no format";
}

TEST(ShaderPostPass, MalformedModulesAreRefusedNotTrusted) {
    const std::vector<uint32_t> good = ShaderWords(g_pCounterQueuesCS, sizeof(g_pCounterQueuesCS));
    // Prefixes of the module from empty up to one word short. Only prefixes no longer than the
    // header have a required outcome; longer cuts may pass or fail but must return.
    for (size_t keep : {size_t(0), size_t(3), size_t(5), good.size() / 2, good.size() - 1}) {
        std::vector<uint32_t> words(good.begin(), good.begin() + keep);
        std::vector<std::string> errors;
        const bool ok = ShaderPostPass::Run(words, errors); // must not crash
        if (keep <= Spirv::kHeaderWords) {
            EXPECT_FALSE(ok) << keep;
        }
    }
    // Every word replaced by a hostile value: reflection returns, whatever it concludes.
    for (size_t i = 0; i < good.size(); ++i) {
        for (uint32_t hostile : {0xFFFFFFFFu, 0x00010000u}) {
            std::vector<uint32_t> words = good;
            words[i] = hostile;
            ShaderReflection r;
            std::string error;
            Reflect(words, r, error);
        }
    }
}

TEST(ShaderPostPass, DropsTheFormatOfWriteOnlyImagesOnly) {
    std::vector<uint32_t> words = ShaderWords(g_pPushConstantsCS, sizeof(g_pPushConstantsCS));
    std::vector<Spirv::Instruction> code;
    std::string error;
    ASSERT_TRUE(Spirv::ParseInstructions(words, code, error));
    // Set if the module declares the capability for writing unformatted storage images. That
    // capability is needed once Result's format is dropped.
    bool writeWithoutFormat = false;
    for (const Spirv::Instruction& in : code)
        writeWithoutFormat |= in.opcode == Spirv::OpCapability &&
                              in.operands[0] == Spirv::kCapabilityStorageImageWriteWithoutFormat;
    EXPECT_TRUE(writeWithoutFormat);
    const ShaderReflection r = ReflectWords(words);
    EXPECT_EQ(r.FindByName("Lighting")->imageFormat, 8u) << "a read image keeps its declared format";
    EXPECT_EQ(r.FindByName("Result")->imageFormat, Spirv::kImageFormatUnknown);
    // Running the pass again changes nothing.
    std::vector<uint32_t> again = words;
    std::vector<std::string> errors;
    ASSERT_TRUE(ShaderPostPass::Run(again, errors));
    EXPECT_EQ(again, words);
}

TEST(SpirvBindingRemap, MovesOneStagesCopyOfARegister) {
    // One resource moves to a free slot, as one stage's copy of a shared register would; the rest stay.
    std::vector<uint32_t> words = ShaderWords(g_pPushConstantsCS, sizeof(g_pPushConstantsCS));
    const ShaderReflection before = ReflectWords(words);
    // A Slot is {set, binding}. Lighting is register u0 in set 0, and the callback sends only that
    // slot to set 3, binding 7; every other slot maps to itself.
    const SpirvBindingRemap::Slot lighting{0, ShaderBindings::BindingForRegister(ShaderBindings::RegisterClass::Uav, 0)};
    const SpirvBindingRemap::Slot elsewhere{3, 7};
    std::string error;
    ASSERT_TRUE(SpirvBindingRemap::Remap(
        words, [&](SpirvBindingRemap::Slot s) { return s == lighting ? elsewhere : s; }, error))
        << error;
    const ShaderReflection after = ReflectWords(words);
    ASSERT_EQ(after.resources.size(), before.resources.size());
    const Resource* moved = after.FindByName("Lighting");
    EXPECT_EQ(moved->set, elsewhere.set);
    EXPECT_EQ(moved->binding, elsewhere.binding);
    EXPECT_EQ(after.FindByName("Result")->binding, before.FindByName("Result")->binding);

    // Three words are shorter than a module header, so Remap must fail even with an identity
    // mapping.
    std::vector<uint32_t> truncated(words.begin(), words.begin() + 3);
    EXPECT_FALSE(SpirvBindingRemap::Remap(truncated, [](SpirvBindingRemap::Slot s) { return s; }, error));
}
