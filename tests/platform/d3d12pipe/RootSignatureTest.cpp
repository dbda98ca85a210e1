// Root signatures: creation from the serialised blob, static samplers in
// Vulkan terms, and the binding plan a root signature and a pipeline's
// shaders give, compared with tables worked out by hand from the register
// convention (space N = set N; b 0+, s 16+, t 32+, u 160+, counters 224+).
#include "PipelineTestSupport.h"

#include "d3d12/RootSignature.h"

#include "CompiledShaders/ArraysPS.h"
#include "CompiledShaders/ColorPS.h"
#include "CompiledShaders/ColorVS.h"
#include "CompiledShaders/MagnifyPixelsPS.h"
#include "CompiledShaders/PresentHDRPS.h"
#include "CompiledShaders/ScreenQuadVS.h"
#include "CompiledShaders/SelectCS.h"

#include <cstring>

using namespace platform::d3d12;
using platform::RootSignatureDescription;
using SpirvReflection::ShaderReflection;
using SpirvReflection::ShaderStage;

namespace {

// Reflection takes 32-bit words, so the embedded byte array is copied into a word vector first. A
// failed reflection records an EXPECT failure with the error text and returns whatever reflection
// holds.
template <size_t N>
ShaderReflection Reflect(const unsigned char (&code)[N])
{
    std::vector<uint32_t> words(N / 4);
    std::memcpy(words.data(), code, N);
    ShaderReflection reflection;
    std::string error;
    EXPECT_TRUE(SpirvReflection::Reflect(words, reflection, error)) << error;
    return reflection;
}

// Builds the description straight from a D3D12 desc, with no serialising and no device. This lets
// the BindingPlan tests run without a GPU.
RootSignatureDescription Describe(const std::vector<D3D12_ROOT_PARAMETER>& parameters,
                                  const std::vector<D3D12_STATIC_SAMPLER_DESC>& samplers = {},
                                  D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE)
{
    RootSignatureDescription description;
    description.Assign({UINT(parameters.size()), parameters.data(), UINT(samplers.size()), samplers.data(), flags});
    return description;
}

// The display root signature: table t0-t1, six constants at b0, a pixel root
// SRV at t2, a table of u0, static samplers s0 (linear clamp) and s1 (point clamp).
struct PresentSignature {
    // parameters stores the addresses of srvs and uav. A copied or moved PresentSignature would
    // therefore still point at the old object's ranges, so each test builds its own in place.
    D3D12_DESCRIPTOR_RANGE srvs = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0);
    D3D12_DESCRIPTOR_RANGE uav = Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0);
    // Parameter indices are 0 table, 1 constants, 2 root SRV, 3 UAV table. Binding sources in the
    // plans below name parameters by these indices.
    std::vector<D3D12_ROOT_PARAMETER> parameters{
        Table(&srvs, 1),
        Constants(0, 6),
        RootView(D3D12_ROOT_PARAMETER_TYPE_SRV, 2, D3D12_SHADER_VISIBILITY_PIXEL),
        Table(&uav, 1),
    };
    // Static sampler indices 0 and 1 are the offsets that StaticSampler binding sources use.
    std::vector<D3D12_STATIC_SAMPLER_DESC> samplers{
        StaticSampler(0, D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP),
        StaticSampler(1, D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP),
    };
};

// One hand-worked row of a plan. sources holds one entry per array element, in element order.
struct Expected {
    uint32_t set;
    uint32_t binding;
    VkDescriptorType type;
    VkShaderStageFlags stages;
    std::vector<BindingSource> sources;
};

constexpr VkShaderStageFlags kVS = VK_SHADER_STAGE_VERTEX_BIT;
constexpr VkShaderStageFlags kPS = VK_SHADER_STAGE_FRAGMENT_BIT;
constexpr VkShaderStageFlags kCS = VK_SHADER_STAGE_COMPUTE_BIT;

// offset counts descriptors from the start of the table, not from the start of the range. The last
// field, constantBytes, is 0 for anything but root constants.
BindingSource FromTable(uint32_t parameter, uint32_t offset)
{
    return {BindingSourceKind::TableDescriptor, parameter, offset, 0};
}

// Rows are compared by position, so each expected table is listed in plan order. Every table below
// is sorted by set, then binding.
void ExpectPlan(const BindingPlan& plan, const std::vector<Expected>& expected, uint32_t setCount)
{
    EXPECT_EQ(plan.setCount, setCount);
    ASSERT_EQ(plan.bindings.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const PlannedBinding& b = plan.bindings[i];
        const Expected& e = expected[i];
        SCOPED_TRACE("binding " + std::to_string(i));
        EXPECT_EQ(b.set, e.set);
        EXPECT_EQ(b.binding, e.binding);
        EXPECT_EQ(b.type, e.type);
        EXPECT_EQ(b.stages, e.stages);
        // The binding's count must equal the number of elements. Element k takes its source from
        // plan.sources[firstSource + k].
        ASSERT_EQ(b.count, e.sources.size());
        // This range check comes before indexing, so a bad firstSource fails the test instead of
        // reading past sources.
        ASSERT_LE(b.firstSource + b.count, plan.sources.size());
        for (uint32_t k = 0; k < b.count; ++k) {
            const BindingSource& s = plan.sources[b.firstSource + k];
            EXPECT_EQ(s.kind, e.sources[k].kind) << "element " << k;
            EXPECT_EQ(s.parameter, e.sources[k].parameter) << "element " << k;
            EXPECT_EQ(s.offset, e.sources[k].offset) << "element " << k;
            EXPECT_EQ(s.constantBytes, e.sources[k].constantBytes) << "element " << k;
        }
        // A binding is expected to use immutable samplers exactly when its first source is a
        // static sampler.
        EXPECT_EQ(b.immutableSamplers, !e.sources.empty() && e.sources[0].kind == BindingSourceKind::StaticSampler);
    }
}

} // namespace

using RootSignatureTest = PipelineTest;

TEST_F(RootSignatureTest, PresentSignatureKeepsItsDescriptionAndMakesItsStaticSamplers)
{
    PresentSignature present;
    ComPtr<ID3D12RootSignature> signature = RootSignature(present.parameters, present.samplers);
    ASSERT_TRUE(signature);
    const platform::d3d12::RootSignature* impl = ToRootSignature(signature.Get());
    // Spot checks against PresentSignature: 4 parameters, 6 constants at index 1, and pixel
    // visibility on the root SRV at index 2.
    ASSERT_EQ(impl->Description().parameters.size(), 4u);
    EXPECT_EQ(impl->Description().parameters[1].Constants.Num32BitValues, 6u);
    EXPECT_EQ(impl->Description().parameters[2].ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
    ASSERT_EQ(impl->StaticSamplers().size(), 2u);
    // Each static sampler must have become a real Vulkan sampler handle.
    for (VkSampler sampler : impl->StaticSamplers())
        EXPECT_NE(sampler, VkSampler(VK_NULL_HANDLE));
    EXPECT_HRESULT_SUCCEEDED(signature->SetName(L"Present"));

    ComPtr<ID3D12Device> parent;
    // GetDevice must hand back the same device that created the signature, even though creation
    // went through Impl().
    ASSERT_HRESULT_SUCCEEDED(signature->GetDevice(IID_PPV_ARGS(&parent)));
    EXPECT_EQ(parent.Get(), device.Get());
}

TEST_F(RootSignatureTest, MalformedBlobsAreRefused)
{
    // Four inputs that must all be refused: full-size data that is not a blob, 3 bytes, a null
    // pointer with a nonzero size, and a size of 0. Each must return E_INVALIDARG and leave the
    // output null.
    const uint32_t garbage[] = {0x12345678, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const void* data;
        SIZE_T size;
    } cases[] = {{garbage, sizeof(garbage)}, {garbage, 3}, {nullptr, 64}, {garbage, 0}};
    for (const Case& c : cases) {
        ComPtr<ID3D12RootSignature> signature;
        EXPECT_EQ(platform::CreateRootSignatureObject(Impl(), c.data, c.size, IID_PPV_ARGS(&signature)), E_INVALIDARG);
        EXPECT_FALSE(signature);
    }

    // A valid blob whose tail is cut off.
    PresentSignature present;
    // The counts 4 and 2 are written by hand and must match the sizes of present's vectors.
    D3D12_ROOT_SIGNATURE_DESC desc{4, present.parameters.data(), 2, present.samplers.data(),
                                   D3D12_ROOT_SIGNATURE_FLAG_NONE};
    ComPtr<ID3DBlob> blob, error;
    ASSERT_HRESULT_SUCCEEDED(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error));
    ComPtr<ID3D12RootSignature> signature;
    // Only the last 8 bytes are cut off, so a check that reads only the header would accept this
    // blob.
    EXPECT_EQ(platform::CreateRootSignatureObject(Impl(), blob->GetBufferPointer(), blob->GetBufferSize() - 8,
                                                  IID_PPV_ARGS(&signature)),
              E_INVALIDARG);
    // The blob is valid but a pipeline interface is asked for, which must give E_NOINTERFACE. The
    // cast is needed because IID_PPV_ARGS would take the IID from the pointer's type.
    EXPECT_EQ(platform::CreateRootSignatureObject(Impl(), blob->GetBufferPointer(), blob->GetBufferSize(),
                                                  __uuidof(ID3D12PipelineState), reinterpret_cast<void**>(signature.GetAddressOf())),
              E_NOINTERFACE);
}

TEST(SamplerTranslation, EngineSamplersMapOntoVulkan)
{
    // Only the two limits the translation reads are set. The rest stay zero.
    VkPhysicalDeviceLimits limits{};
    limits.maxSamplerAnisotropy = 16.0f;
    limits.maxSamplerLodBias = 15.0f;
    // Most cases pass anisotropy 16 and LESS_EQUAL, and both must be ignored unless the filter is
    // anisotropic or comparing. The border colours {1,1,1,1}, {0,0,0,0} and {0,0,0,1} map to
    // opaque white, transparent black and opaque black.
    struct Case {
        const char* name;
        D3D12_FILTER filter;
        D3D12_TEXTURE_ADDRESS_MODE address;
        UINT anisotropy;
        D3D12_COMPARISON_FUNC compare;
        FLOAT border[4];
        VkFilter filterVk;
        VkSamplerMipmapMode mip;
        VkSamplerAddressMode addressVk;
        bool anisotropic;
        bool compareEnable;
        VkCompareOp compareVk;
        VkBorderColor borderVk;
    } cases[] = {
        {"LinearWrap", D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_WRAP, 16,
         D3D12_COMPARISON_FUNC_LESS_EQUAL, {1, 1, 1, 1}, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR,
         VK_SAMPLER_ADDRESS_MODE_REPEAT, false, false, VK_COMPARE_OP_NEVER, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
        {"AnisoWrap", D3D12_FILTER_ANISOTROPIC, D3D12_TEXTURE_ADDRESS_MODE_WRAP, 4, D3D12_COMPARISON_FUNC_LESS_EQUAL,
         {1, 1, 1, 1}, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, true, false,
         VK_COMPARE_OP_NEVER, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
        {"Shadow", D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP, 16,
         D3D12_COMPARISON_FUNC_GREATER_EQUAL, {1, 1, 1, 1}, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST,
         VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false, true, VK_COMPARE_OP_GREATER_OR_EQUAL,
         VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
        {"PointClamp", D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP, 16,
         D3D12_COMPARISON_FUNC_LESS_EQUAL, {1, 1, 1, 1}, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST,
         VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false, false, VK_COMPARE_OP_NEVER, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
        {"PointBorder", D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_BORDER, 16,
         D3D12_COMPARISON_FUNC_LESS_EQUAL, {0, 0, 0, 0}, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST,
         VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, false, false, VK_COMPARE_OP_NEVER,
         VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
        {"OpaqueBlackBorder", D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_BORDER, 16,
         D3D12_COMPARISON_FUNC_LESS_EQUAL, {0, 0, 0, 1}, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR,
         VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, false, false, VK_COMPARE_OP_NEVER,
         VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK},
        {"MirrorOnce", D3D12_FILTER_MIN_LINEAR_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE, 16,
         D3D12_COMPARISON_FUNC_LESS_EQUAL, {1, 1, 1, 1}, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST,
         VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE, false, false, VK_COMPARE_OP_NEVER,
         VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are Filter, AddressU/V/W, MipLODBias, MaxAnisotropy, ComparisonFunc,
        // BorderColor, MinLOD and MaxLOD. All three address modes are equal, so the checks below
        // test U and W only.
        D3D12_SAMPLER_DESC desc{c.filter, c.address, c.address, c.address, 0.0f, c.anisotropy, c.compare,
                                {c.border[0], c.border[1], c.border[2], c.border[3]}, 0.0f, FLT_MAX};
        VkSamplerCreateInfo info;
        VkSamplerReductionModeCreateInfo reduction;
        // A cap of 0 leaves anisotropy uncapped, as the first case of the next test shows.
        // reduction is an output that is chained only for min/max filters.
        ASSERT_TRUE(TranslateSampler(desc, limits, 0.0f, info, reduction));
        EXPECT_EQ(info.minFilter, c.filterVk);
        EXPECT_EQ(info.mipmapMode, c.mip);
        EXPECT_EQ(info.addressModeU, c.addressVk);
        EXPECT_EQ(info.addressModeW, c.addressVk);
        EXPECT_EQ(bool(info.anisotropyEnable), c.anisotropic);
        if (c.anisotropic) {
            // For AnisoWrap the result is the sampler's own 4, below the device's 16.
            EXPECT_EQ(info.maxAnisotropy, float(c.anisotropy));
        }
        EXPECT_EQ(bool(info.compareEnable), c.compareEnable);
        if (c.compareEnable) {
            EXPECT_EQ(info.compareOp, c.compareVk);
        }
        EXPECT_EQ(info.borderColor, c.borderVk);
        // MaxLOD FLT_MAX must pass through unclamped.
        EXPECT_EQ(info.maxLod, FLT_MAX);
    }

    // Min/max reduction chains its structure; static border colours round-trip.
    D3D12_SAMPLER_DESC maximum{D3D12_FILTER_MAXIMUM_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                               D3D12_TEXTURE_ADDRESS_MODE_CLAMP, D3D12_TEXTURE_ADDRESS_MODE_CLAMP};
    VkSamplerCreateInfo info;
    VkSamplerReductionModeCreateInfo reduction;
    ASSERT_TRUE(TranslateSampler(maximum, limits, 0.0f, info, reduction));
    // info.pNext points at the caller's reduction, so reduction must outlive every use of info.
    EXPECT_EQ(info.pNext, &reduction);
    EXPECT_EQ(reduction.reductionMode, VK_SAMPLER_REDUCTION_MODE_MAX);
    D3D12_STATIC_SAMPLER_DESC black = StaticSampler(0, D3D12_FILTER_MIN_MAG_MIP_POINT,
                                                    D3D12_TEXTURE_ADDRESS_MODE_BORDER);
    black.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK;
    // The static sampler goes through SamplerDescOf, so the static border colour enum must come
    // out as the matching Vulkan colour.
    ASSERT_TRUE(TranslateSampler(SamplerDescOf(black), limits, 0.0f, info, reduction));
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK);
}

// The anisotropy cap (CORVADEL_MAX_ANISOTROPY's, handed in) against the
// sampler's own and the device's limit: the lowest wins, and 1 filters
// trilinearly with anisotropy off.
TEST(SamplerTranslation, AnisotropyCapLimitsTheSampler)
{
    VkPhysicalDeviceLimits limits{};
    // The device limit of 8 sits between the samplers' 4 and 16, so it decides some cases.
    limits.maxSamplerAnisotropy = 8.0f;
    limits.maxSamplerLodBias = 15.0f;
    // Worked cases: (16, no cap) gives min(16, 8) = 8, (4, no cap) gives 4, (16, cap 2) gives 2,
    // (4, cap 6) gives min(4, 6, 8) = 4, and a cap of 1 disables anisotropy, so its expected value
    // goes unchecked.
    struct Case {
        UINT anisotropy;
        float cap;
        bool enabled;
        float expected;
    } cases[] = {
        {16, 0.0f, true, 8.0f}, {4, 0.0f, true, 4.0f}, {16, 2.0f, true, 2.0f},
        {4, 6.0f, true, 4.0f},  {16, 1.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "anisotropy " << c.anisotropy << ", cap " << c.cap);
        D3D12_SAMPLER_DESC desc{D3D12_FILTER_ANISOTROPIC, D3D12_TEXTURE_ADDRESS_MODE_WRAP,
                                D3D12_TEXTURE_ADDRESS_MODE_WRAP, D3D12_TEXTURE_ADDRESS_MODE_WRAP, 0.0f,
                                c.anisotropy, D3D12_COMPARISON_FUNC_NEVER, {}, 0.0f, FLT_MAX};
        VkSamplerCreateInfo info;
        VkSamplerReductionModeCreateInfo reduction;
        ASSERT_TRUE(TranslateSampler(desc, limits, c.cap, info, reduction));
        EXPECT_EQ(bool(info.anisotropyEnable), c.enabled);
        if (c.enabled) {
            EXPECT_EQ(info.maxAnisotropy, c.expected);
        }
        // Linear min filtering with linear mips is expected in every case, even when anisotropy
        // ends up off.
        EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
        EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
    }
}

TEST(BindingPlan, DisplayShadersUnderThePresentSignature)
{
    PresentSignature present;
    const RootSignatureDescription rs = Describe(present.parameters, present.samplers);
    const ShaderReflection vs = Reflect(g_pScreenQuadVS);
    // Static sampler sources give the sampler's index as their offset: 1 is s1, point, and 0 is
    // s0, linear. The constants come from parameter 1, where 24 bytes = 6 values × 4 bytes.
    const BindingSource staticPoint{BindingSourceKind::StaticSampler, 0, 1, 0};
    const BindingSource staticLinear{BindingSourceKind::StaticSampler, 0, 0, 0};
    const BindingSource constants{BindingSourceKind::RootConstants, 1, 0, 24};

    const ShaderReflection magnify = Reflect(g_pMagnifyPixelsPS);
    const PlanStage magnifyStages[] = {{ShaderStage::Vertex, &vs}, {ShaderStage::Pixel, &magnify}};
    BindingPlan plan;
    std::string error;
    ASSERT_EQ(PlanBindings(rs, magnifyStages, plan, error), S_OK) << error;
    // Magnify reads b0, s1 and t0, which become bindings 0, 16 + 1 = 17 and 32 + 0 = 32, all in
    // set 0. Only the pixel stage appears, so the vertex shader binds nothing.
    ExpectPlan(plan,
               {{0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kPS, {constants}},
                {0, 17, VK_DESCRIPTOR_TYPE_SAMPLER, kPS, {staticPoint}},
                {0, 32, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kPS, {FromTable(0, 0)}}},
               1);
    // No register is claimed by two parameters, so no shader binding needs moving.
    EXPECT_TRUE(plan.moves.empty());

    const ShaderReflection hdr = Reflect(g_pPresentHDRPS);
    const PlanStage hdrStages[] = {{ShaderStage::Vertex, &vs}, {ShaderStage::Pixel, &hdr}};
    // plan is reused here. ExpectPlan checks sizes, so this call must replace the earlier plan's
    // contents, not add to them.
    ASSERT_EQ(PlanBindings(rs, hdrStages, plan, error), S_OK) << error;
    // HDR uses s0 at 16 + 0 and both table SRVs: t0 at 32 (table offset 0) and t1 at 33 (offset
    // 1).
    ExpectPlan(plan,
               {{0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kPS, {constants}},
                {0, 16, VK_DESCRIPTOR_TYPE_SAMPLER, kPS, {staticLinear}},
                {0, 32, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kPS, {FromTable(0, 0)}},
                {0, 33, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kPS, {FromTable(0, 1)}}},
               1);
}

TEST(BindingPlan, OneRegisterForTwoStagesMovesTheSecondStagesBinding)
{
    // b0: a root CBV for the vertex stage and root constants for the pixel
    // stage; b1: one root CBV both stages share.
    const RootSignatureDescription rs = Describe({
        RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, D3D12_SHADER_VISIBILITY_VERTEX),
        Constants(0, 4, D3D12_SHADER_VISIBILITY_PIXEL),
        RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 1),
    });
    const ShaderReflection vs = Reflect(g_pColorVS);
    const ShaderReflection ps = Reflect(g_pColorPS);
    const PlanStage stages[] = {{ShaderStage::Vertex, &vs}, {ShaderStage::Pixel, &ps}};
    BindingPlan plan;
    std::string error;
    ASSERT_EQ(PlanBindings(rs, stages, plan, error), S_OK) << error;
    // The vertex stage keeps b0 at binding 0. Shared b1 becomes a single binding visible to both
    // stages, backed by parameter 2. The pixel stage's b0 constants (4 × 4 = 16 bytes) end up at
    // binding 288.
    ExpectPlan(plan,
               {{0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVS, {{BindingSourceKind::RootCbv, 0, 0, 0}}},
                {0, 1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVS | kPS, {{BindingSourceKind::RootCbv, 2, 0, 0}}},
                {0, 288, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kPS, {{BindingSourceKind::RootConstants, 1, 0, 16}}}},
               1);
    // Exactly one move is expected: the pixel shader's own (set 0, binding 0) is rewritten to (0,
    // 288), so its SPIR-V must be remapped before use.
    ASSERT_EQ(plan.moves.size(), 1u);
    EXPECT_EQ(plan.moves[0].stage, ShaderStage::Pixel);
    EXPECT_EQ(plan.moves[0].from, (SpirvBindingRemap::Slot{0, 0}));
    EXPECT_EQ(plan.moves[0].to, (SpirvBindingRemap::Slot{0, 288}));
}

TEST(BindingPlan, CountedUavInSpaceOneAndRootConstantsForCompute)
{
    D3D12_DESCRIPTOR_RANGE items = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0);
    D3D12_DESCRIPTOR_RANGE selected = Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 1);
    // Visibility does not limit compute.
    const RootSignatureDescription rs = Describe({
        Table(&items, 1, D3D12_SHADER_VISIBILITY_PIXEL),
        Table(&selected, 1),
        Constants(0, 2, D3D12_SHADER_VISIBILITY_VERTEX),
    });
    const ShaderReflection cs = Reflect(g_pSelectCS);
    // Compute pipelines have one stage, passed as a one-element range.
    const PlanStage stage{ShaderStage::Compute, &cs};
    BindingPlan plan;
    std::string error;
    ASSERT_EQ(PlanBindings(rs, {&stage, 1}, plan, error), S_OK) << error;
    // Parameter 2's two constants fill b0 (8 bytes). The t0 table becomes storage buffer 32. u0 in
    // space 1 becomes set 1, binding 160, and its counter becomes set 1, binding 224 + 0, from
    // parameter 1. Two sets are used, so setCount is 2.
    ExpectPlan(plan,
               {{0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kCS, {{BindingSourceKind::RootConstants, 2, 0, 8}}},
                {0, 32, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kCS, {FromTable(0, 0)}},
                {1, 160, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kCS, {FromTable(1, 0)}},
                {1, 224, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kCS, {{BindingSourceKind::TableCounter, 1, 0, 0}}}},
               2);

    // The cbuffer is 8 bytes: one constant is too few.
    const RootSignatureDescription small = Describe({
        Table(&items, 1),
        Table(&selected, 1),
        Constants(0, 1),
    });
    // 1 constant is 4 bytes, short of the shader's 8-byte cbuffer, so planning must fail. The
    // error must name the cbuffer "Params".
    EXPECT_EQ(PlanBindings(small, {&stage, 1}, plan, error), E_INVALIDARG);
    EXPECT_NE(error.find("Params"), std::string::npos) << error;

    // A root UAV has no counter.
    const RootSignatureDescription rootUav = Describe({
        Table(&items, 1),
        RootView(D3D12_ROOT_PARAMETER_TYPE_UAV, 0, D3D12_SHADER_VISIBILITY_ALL, 1),
        Constants(0, 2),
    });
    // The shader uses u0's counter, which a root UAV cannot supply, so planning must fail.
    EXPECT_EQ(PlanBindings(rootUav, {&stage, 1}, plan, error), E_INVALIDARG);
}

TEST(BindingPlan, TablesOfSeveralRangesAtExplicitOffsetsAndArrays)
{
    // Table 0: t0 (unused) at 0, Layers t4-t6 from offset 5, and Palette
    // (t1, space 2) appended after them at 8. Table 1: samplers s1-s2.
    const D3D12_DESCRIPTOR_RANGE resources[] = {
        Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0),
        Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 3, 4, 0, 5),
        Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 1, 2),
    };
    const D3D12_DESCRIPTOR_RANGE samplers[] = {Range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 2, 1)};
    // Worked offsets: t0 takes offset 0, then t4–t6 start at the explicit offset 5, giving
    // elements 5, 6 and 7 at binding 32 + 4 = 36. The appended t1 in space 2 lands at 5 + 3 = 8,
    // in set 2 at binding 33. In the sampler table, s2 is at offset 1, binding 16 + 2 = 18. Static
    // s0 takes 16, and t0 is unused, so it gets no binding. Sets 0 to 2 give setCount 3.
    const RootSignatureDescription rs = Describe(
        {Table(resources, 3, D3D12_SHADER_VISIBILITY_PIXEL), Table(samplers, 1, D3D12_SHADER_VISIBILITY_PIXEL)},
        {StaticSampler(0, D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_WRAP,
                       D3D12_SHADER_VISIBILITY_PIXEL)});
    const ShaderReflection vs = Reflect(g_pScreenQuadVS);
    const ShaderReflection ps = Reflect(g_pArraysPS);
    const PlanStage stages[] = {{ShaderStage::Vertex, &vs}, {ShaderStage::Pixel, &ps}};
    BindingPlan plan;
    std::string error;
    ASSERT_EQ(PlanBindings(rs, stages, plan, error), S_OK) << error;
    ExpectPlan(plan,
               {{0, 16, VK_DESCRIPTOR_TYPE_SAMPLER, kPS, {{BindingSourceKind::StaticSampler, 0, 0, 0}}},
                {0, 18, VK_DESCRIPTOR_TYPE_SAMPLER, kPS, {FromTable(1, 1)}},
                {0, 36, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kPS, {FromTable(0, 5), FromTable(0, 6), FromTable(0, 7)}},
                {2, 33, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, kPS, {FromTable(0, 8)}}},
               3);

    // The vertex stage cannot see pixel parameters: the same plan for a
    // vertex shader reading those registers fails.
    const PlanStage wrongStage[] = {{ShaderStage::Vertex, &ps}};
    // Every parameter here is pixel-only, so a vertex stage reading the same registers must be
    // refused, and the error must mention "vertex shader".
    EXPECT_EQ(PlanBindings(rs, wrongStage, plan, error), E_INVALIDARG);
    EXPECT_NE(error.find("vertex shader"), std::string::npos) << error;
}
