/*
 * Tests the shared sampler, rasteriser, blend and depth-stencil descriptions, the sampler
 * descriptor cache and command signature creation against a fake device that records each sampler
 * and command signature it creates, in creation order. ExpectStartAndShutdown runs
 * CommonStates::Initialize, checks every description through ExpectSharedDescriptions, then the
 * descriptor cache and the two indirect signatures, then Shutdown and the drop in live objects.
 * The tests index the fake device's lists by position, so they depend on Initialize creating
 * samplers in table order and on each test starting with empty lists. The other tests cover
 * SamplerState defaults, descriptor sharing, hash collisions, byte strides and finalize-once and
 * retry rules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <unordered_map>

#include "PipelineTestFixture.h"
#include "engine/graphics/BitonicSort.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Hash.h"

using CommonStatesTest = PipelineTest;

namespace {

// The shared descriptions as they are meant to be, written out in full so
// that a swapped pair of fields shows.
constexpr FLOAT kLargestFloat = 3.402823466e+38f;

// Builds the expected description with one address mode on all three axes and one value in all
// four border channels. The memset comes first so every byte is defined, which lets the byte
// comparison in ExpectSampler match.
D3D12_SAMPLER_DESC ExpectedSampler(D3D12_FILTER filter, D3D12_TEXTURE_ADDRESS_MODE address, UINT maxAnisotropy,
                                   D3D12_COMPARISON_FUNC comparison, FLOAT border)
{
    D3D12_SAMPLER_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Filter = filter;
    desc.AddressU = address;
    desc.AddressV = address;
    desc.AddressW = address;
    desc.MipLODBias = 0.0f;
    desc.MaxAnisotropy = maxAnisotropy;
    desc.ComparisonFunc = comparison;
    for (FLOAT& channel : desc.BorderColor)
        channel = border;
    desc.MinLOD = 0.0f;
    desc.MaxLOD = kLargestFloat;
    return desc;
}

// Compares field by field so a failure names the field, then compares the whole D3D12_SAMPLER_DESC
// as bytes. Because both parameters are base-class references, a SamplerState passed here is
// compared over the D3D12_SAMPLER_DESC bytes only.
void ExpectSampler(const D3D12_SAMPLER_DESC& actual, const D3D12_SAMPLER_DESC& expected)
{
    EXPECT_EQ(actual.Filter, expected.Filter);
    EXPECT_EQ(actual.AddressU, expected.AddressU);
    EXPECT_EQ(actual.AddressV, expected.AddressV);
    EXPECT_EQ(actual.AddressW, expected.AddressW);
    EXPECT_EQ(actual.MipLODBias, expected.MipLODBias);
    EXPECT_EQ(actual.MaxAnisotropy, expected.MaxAnisotropy);
    EXPECT_EQ(actual.ComparisonFunc, expected.ComparisonFunc);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(actual.BorderColor[i], expected.BorderColor[i]) << "border channel " << i;
    EXPECT_EQ(actual.MinLOD, expected.MinLOD);
    EXPECT_EQ(actual.MaxLOD, expected.MaxLOD);
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(actual)), 0) << "bytes beyond the named fields";
}

// Every sampler, rasteriser, blend and depth-stencil description after
// CommonStates::Initialize, and the sampler descriptors made from them.
void ExpectSharedDescriptions(const fake::Device& device)
{
    constexpr auto kWrap = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    constexpr auto kClamp = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    constexpr auto kBorder = D3D12_TEXTURE_ADDRESS_MODE_BORDER;
    constexpr auto kLessEqual = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    // Each row pairs a reference to the live shared state with the description it must equal. Row
    // order must match the order in which Initialize creates samplers, because row i is checked
    // against the device's i-th sampler and SamplerDescriptors[i].
    struct SamplerRow {
        const char* name;
        const SamplerState& actual;
        D3D12_SAMPLER_DESC expected;
    };
    const SamplerRow samplers[] = {
        {"LinearWrapSampler", CommonStates::LinearWrapSampler,
         ExpectedSampler(D3D12_FILTER_MIN_MAG_MIP_LINEAR, kWrap, 16, kLessEqual, 1.0f)},
        {"AnisoWrapSampler", CommonStates::AnisoWrapSampler,
         ExpectedSampler(D3D12_FILTER_ANISOTROPIC, kWrap, 4, kLessEqual, 1.0f)},
        {"ShadowSampler", CommonStates::ShadowSampler,
         ExpectedSampler(D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, kClamp, 16,
                         D3D12_COMPARISON_FUNC_GREATER_EQUAL, 1.0f)},
        {"LinearClampSampler", CommonStates::LinearClampSampler,
         ExpectedSampler(D3D12_FILTER_MIN_MAG_MIP_LINEAR, kClamp, 16, kLessEqual, 1.0f)},
        {"PointWrapSampler", CommonStates::PointWrapSampler,
         ExpectedSampler(D3D12_FILTER_MIN_MAG_MIP_POINT, kWrap, 16, kLessEqual, 1.0f)},
        {"PointClampSampler", CommonStates::PointClampSampler,
         ExpectedSampler(D3D12_FILTER_MIN_MAG_MIP_POINT, kClamp, 16, kLessEqual, 1.0f)},
        {"PointBorderSampler", CommonStates::PointBorderSampler,
         ExpectedSampler(D3D12_FILTER_MIN_MAG_MIP_POINT, kBorder, 16, kLessEqual, 0.0f)},
        {"LinearBorderSampler", CommonStates::LinearBorderSampler,
         ExpectedSampler(D3D12_FILTER_MIN_MAG_MIP_LINEAR, kBorder, 16, kLessEqual, 0.0f)},
    };
    // Stops the loop below from indexing past the device's list if Initialize created fewer
    // samplers, and catches extra ones.
    ASSERT_EQ(device.m_Samplers.size(), std::size(samplers));
    for (size_t i = 0; i < std::size(samplers); ++i) {
        SCOPED_TRACE(samplers[i].name);
        ExpectSampler(samplers[i].actual, samplers[i].expected);
        // Checks the description the device received as well, so a descriptor built from anything
        // other than the shared state fails even when the state itself is right.
        ExpectSampler(device.m_Samplers[i].desc, samplers[i].expected);
        EXPECT_EQ(device.m_Samplers[i].handle.ptr, CommonStates::SamplerDescriptors[i].ptr);
    }

    constexpr auto kSolid = D3D12_FILL_MODE_SOLID;
    constexpr auto kBack = D3D12_CULL_MODE_BACK;
    constexpr auto kNone = D3D12_CULL_MODE_NONE;
    constexpr auto kOff = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;
    struct RasterRow {
        const char* name;
        const D3D12_RASTERIZER_DESC& actual;
        D3D12_FILL_MODE fill;
        D3D12_CULL_MODE cull;
        BOOL frontCounterClockwise;
        INT depthBias;
        FLOAT depthBiasClamp;
        FLOAT slopeScaledDepthBias;
        BOOL depthClip;
        BOOL multisample;
        BOOL antialiasedLines;
        UINT forcedSampleCount;
        D3D12_CONSERVATIVE_RASTERIZATION_MODE conservative;
    };
    // Shadow rows carry DepthBias -100 and SlopeScaledDepthBias -1.5, rows whose names end in Cw
    // set FrontCounterClockwise to FALSE, and the TwoSided rows cull nothing; every row keeps
    // depth clipping on and conservative rasterisation off except TwoSidedConservativeRaster.
    const RasterRow rasters[] = {
        {"DefaultRaster", CommonStates::DefaultRaster, kSolid, kBack, TRUE, 0, 0.0f, 0.0f, TRUE, FALSE, TRUE, 0, kOff},
        {"TwoSidedRaster", CommonStates::TwoSidedRaster, kSolid, kNone, TRUE, 0, 0.0f, 0.0f, TRUE, FALSE, TRUE, 0, kOff},
        {"ShadowRaster", CommonStates::ShadowRaster, kSolid, kBack, TRUE, -100, 0.0f, -1.5f, TRUE, FALSE, TRUE, 0,
         kOff},
        {"ShadowTwoSidedRaster", CommonStates::ShadowTwoSidedRaster, kSolid, kNone, TRUE, -100, 0.0f, -1.5f, TRUE,
         FALSE, TRUE, 0, kOff},
        {"DefaultRasterMsaa", CommonStates::DefaultRasterMsaa, kSolid, kBack, TRUE, 0, 0.0f, 0.0f, TRUE, TRUE, FALSE, 0,
         kOff},
        {"DefaultRasterCw", CommonStates::DefaultRasterCw, kSolid, kBack, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, 0,
         kOff},
        {"DefaultRasterCwMsaa", CommonStates::DefaultRasterCwMsaa, kSolid, kBack, FALSE, 0, 0.0f, 0.0f, TRUE, TRUE, FALSE,
         0, kOff},
        {"TwoSidedRasterMsaa", CommonStates::TwoSidedRasterMsaa, kSolid, kNone, TRUE, 0, 0.0f, 0.0f, TRUE, TRUE, TRUE, 0,
         kOff},
        {"ShadowRasterCw", CommonStates::ShadowRasterCw, kSolid, kBack, FALSE, -100, 0.0f, -1.5f, TRUE, FALSE, TRUE, 0,
         kOff},
        {"WireframeRaster", CommonStates::WireframeRaster, D3D12_FILL_MODE_WIREFRAME, kBack, TRUE, 0, 0.0f, 0.0f, TRUE,
         TRUE, FALSE, 0, kOff},
        {"TwoSidedConservativeRaster", CommonStates::TwoSidedConservativeRaster, kSolid, kNone, TRUE, 0, 0.0f, 0.0f,
         TRUE, FALSE, TRUE, 0, D3D12_CONSERVATIVE_RASTERIZATION_MODE_ON},
    };
    for (const RasterRow& row : rasters) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual.FillMode, row.fill);
        EXPECT_EQ(row.actual.CullMode, row.cull);
        EXPECT_EQ(row.actual.FrontCounterClockwise, row.frontCounterClockwise);
        EXPECT_EQ(row.actual.DepthBias, row.depthBias);
        EXPECT_EQ(row.actual.DepthBiasClamp, row.depthBiasClamp);
        EXPECT_EQ(row.actual.SlopeScaledDepthBias, row.slopeScaledDepthBias);
        EXPECT_EQ(row.actual.DepthClipEnable, row.depthClip);
        EXPECT_EQ(row.actual.MultisampleEnable, row.multisample);
        EXPECT_EQ(row.actual.AntialiasedLineEnable, row.antialiasedLines);
        EXPECT_EQ(row.actual.ForcedSampleCount, row.forcedSampleCount);
        EXPECT_EQ(row.actual.ConservativeRaster, row.conservative);
    }

    constexpr UINT8 kAllChannels = D3D12_COLOR_WRITE_ENABLE_ALL;
    struct BlendRow {
        const char* name;
        const D3D12_BLEND_DESC& actual;
        BOOL enable;
        D3D12_BLEND source;
        D3D12_BLEND destination;
        D3D12_BLEND sourceAlpha;
        D3D12_BLEND destinationAlpha;
        UINT8 writeMask;
    };
    // NoColorWriteBlend and OpaqueBlend both leave blending off with the same factors; they differ
    // only in the write mask, 0 against all channels.
    const BlendRow blends[] = {
        {"NoColorWriteBlend", CommonStates::NoColorWriteBlend, FALSE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA,
         D3D12_BLEND_ONE, D3D12_BLEND_INV_SRC_ALPHA, 0},
        {"OpaqueBlend", CommonStates::OpaqueBlend, FALSE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA,
         D3D12_BLEND_ONE, D3D12_BLEND_INV_SRC_ALPHA, kAllChannels},
        {"PremultipliedBlend", CommonStates::PremultipliedBlend, TRUE, D3D12_BLEND_ONE, D3D12_BLEND_INV_SRC_ALPHA,
         D3D12_BLEND_ONE, D3D12_BLEND_INV_SRC_ALPHA, kAllChannels},
        {"AlphaBlend", CommonStates::AlphaBlend, TRUE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA, D3D12_BLEND_ONE,
         D3D12_BLEND_INV_SRC_ALPHA, kAllChannels},
        {"AdditiveBlend", CommonStates::AdditiveBlend, TRUE, D3D12_BLEND_ONE, D3D12_BLEND_ONE, D3D12_BLEND_ONE,
         D3D12_BLEND_INV_SRC_ALPHA, kAllChannels},
        {"AlphaAdditiveBlend", CommonStates::AlphaAdditiveBlend, TRUE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_ONE,
         D3D12_BLEND_ONE, D3D12_BLEND_INV_SRC_ALPHA, kAllChannels},
    };
    // Zeroed baseline for render targets 1 to 7, which each blend must leave as all-zero bytes.
    D3D12_RENDER_TARGET_BLEND_DESC zeroTarget;
    std::memset(&zeroTarget, 0, sizeof(zeroTarget));
    for (const BlendRow& row : blends) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual.AlphaToCoverageEnable, FALSE);
        EXPECT_EQ(row.actual.IndependentBlendEnable, FALSE);
        // Only target 0 is filled; with IndependentBlendEnable FALSE, Direct3D 12 applies target
        // 0's settings to every render target.
        const D3D12_RENDER_TARGET_BLEND_DESC& target = row.actual.RenderTarget[0];
        EXPECT_EQ(target.BlendEnable, row.enable);
        EXPECT_EQ(target.LogicOpEnable, FALSE);
        EXPECT_EQ(target.SrcBlend, row.source);
        EXPECT_EQ(target.DestBlend, row.destination);
        EXPECT_EQ(target.BlendOp, D3D12_BLEND_OP_ADD);
        EXPECT_EQ(target.SrcBlendAlpha, row.sourceAlpha);
        EXPECT_EQ(target.DestBlendAlpha, row.destinationAlpha);
        EXPECT_EQ(target.BlendOpAlpha, D3D12_BLEND_OP_ADD);
        EXPECT_EQ(target.LogicOp, D3D12_LOGIC_OP(0));
        EXPECT_EQ(target.RenderTargetWriteMask, row.writeMask);
        for (int i = 1; i < 8; ++i)
            EXPECT_EQ(std::memcmp(&row.actual.RenderTarget[i], &zeroTarget, sizeof(zeroTarget)), 0) << "target " << i;
    }

    struct DepthRow {
        const char* name;
        const D3D12_DEPTH_STENCIL_DESC& actual;
        BOOL test;
        D3D12_DEPTH_WRITE_MASK write;
        D3D12_COMPARISON_FUNC function;
    };
    // DepthReadOnly and DepthReadOnlyAlt are expected to hold identical values.
    const DepthRow depths[] = {
        {"DepthDisabled", CommonStates::DepthDisabled, FALSE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_ALWAYS},
        {"DepthReadWrite", CommonStates::DepthReadWrite, TRUE, D3D12_DEPTH_WRITE_MASK_ALL,
         D3D12_COMPARISON_FUNC_GREATER_EQUAL},
        {"DepthReadOnly", CommonStates::DepthReadOnly, TRUE, D3D12_DEPTH_WRITE_MASK_ZERO,
         D3D12_COMPARISON_FUNC_GREATER_EQUAL},
        {"DepthReadOnlyAlt", CommonStates::DepthReadOnlyAlt, TRUE, D3D12_DEPTH_WRITE_MASK_ZERO,
         D3D12_COMPARISON_FUNC_GREATER_EQUAL},
        {"DepthReadOnlyLess", CommonStates::DepthReadOnlyLess, TRUE, D3D12_DEPTH_WRITE_MASK_ZERO,
         D3D12_COMPARISON_FUNC_LESS},
        {"DepthEqual", CommonStates::DepthEqual, TRUE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_EQUAL},
    };
    for (const DepthRow& row : depths) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual.DepthEnable, row.test);
        EXPECT_EQ(row.actual.DepthWriteMask, row.write);
        EXPECT_EQ(row.actual.DepthFunc, row.function);
        EXPECT_EQ(row.actual.StencilEnable, FALSE);
        // Stencil masks and face ops must hold these values even though stencil is disabled in
        // every row.
        EXPECT_EQ(row.actual.StencilReadMask, 0xFF);
        EXPECT_EQ(row.actual.StencilWriteMask, 0xFF);
        // Both faces get the same checks, so the loop walks a list of the two face pointers.
        for (const D3D12_DEPTH_STENCILOP_DESC* face : {&row.actual.FrontFace, &row.actual.BackFace}) {
            EXPECT_EQ(face->StencilFailOp, D3D12_STENCIL_OP_KEEP);
            EXPECT_EQ(face->StencilDepthFailOp, D3D12_STENCIL_OP_KEEP);
            EXPECT_EQ(face->StencilPassOp, D3D12_STENCIL_OP_KEEP);
            EXPECT_EQ(face->StencilFunc, D3D12_COMPARISON_FUNC_ALWAYS);
        }
    }
}

// The whole set-up on a device, then its shutdown.
void ExpectStartAndShutdown(fake::Device& device)
{
    // Fills the shared descriptions and creates their descriptors and the two indirect signatures
    // on whatever Graphics::Device points to.
    CommonStates::Initialize();
    ExpectSharedDescriptions(device);

    // Ties the table length in ExpectSharedDescriptions to kSharedSamplerCount.
    ASSERT_EQ(device.m_Samplers.size(), CommonStates::kSharedSamplerCount);
    std::set<SIZE_T> handles;
    for (const D3D12_CPU_DESCRIPTOR_HANDLE handle : CommonStates::SamplerDescriptors)
        handles.insert(handle.ptr);
    // A set as large as the descriptor count means no two shared samplers share a handle.
    EXPECT_EQ(handles.size(), CommonStates::kSharedSamplerCount);

    // Index 6 is PointBorderSampler in creation order; its border alpha of 0 is checked straight
    // from the device's copy.
    const D3D12_SAMPLER_DESC& border = device.m_Samplers[6].desc;
    EXPECT_EQ(border.Filter, D3D12_FILTER_MIN_MAG_MIP_POINT);
    EXPECT_EQ(border.AddressV, D3D12_TEXTURE_ADDRESS_MODE_BORDER);
    EXPECT_EQ(border.BorderColor[3], 0.0f);

    // An equal description finds the cached descriptor.
    const SamplerState linearClamp = CommonStates::LinearClampSampler;
    // A copy equal to the shared LinearClampSampler must get back the handle made for index 3, and
    // the unchanged count on the next line shows no new device sampler was created.
    EXPECT_EQ(linearClamp.CreateDescriptor().ptr, CommonStates::SamplerDescriptors[3].ptr);
    EXPECT_EQ(device.m_Samplers.size(), CommonStates::kSharedSamplerCount);

    // Exactly two signatures: dispatch at 12 bytes, three UINT thread-group counts, then draw at
    // 16 bytes, four UINTs, in that order.
    ASSERT_EQ(device.m_CommandSignatures.size(), 2u);
    EXPECT_EQ(device.m_CommandSignatures[0]->m_Desc.ByteStride, 12u);
    EXPECT_EQ(device.m_CommandSignatures[0]->m_Arguments.at(0).Type, D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH);
    EXPECT_EQ(device.m_CommandSignatures[1]->m_Desc.ByteStride, 16u);
    EXPECT_EQ(device.m_CommandSignatures[1]->m_Arguments.at(0).Type, D3D12_INDIRECT_ARGUMENT_TYPE_DRAW);
    for (const fake::CommandSignature* created : device.m_CommandSignatures) {
        // Neither signature changes root arguments, so none is created with a root signature.
        EXPECT_EQ(created->m_RootSignature, nullptr);
        EXPECT_EQ(created->m_Desc.NodeMask, 1u);
        EXPECT_EQ(created->m_Name, L"CommandSignature");
    }
    EXPECT_EQ(CommonStates::DispatchIndirectSignature.GetSignature(), device.m_CommandSignatures[0]);

    // Shared states modules plug into root signatures and pipelines.
    ShaderRootSignature rs;
    // No root parameters and two static sampler slots, filled from shared states to show they
    // convert to static samplers.
    rs.Reset(0, 2);
    rs.AddStaticSampler(0, CommonStates::LinearBorderSampler);
    rs.AddStaticSampler(1, CommonStates::ShadowSampler);
    // LinearBorderSampler's all-zero border becomes the transparent black static border colour.
    EXPECT_EQ(rs.GetStaticSamplers()[0].BorderColor, D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK);
    EXPECT_EQ(rs.GetStaticSamplers()[1].ComparisonFunc, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
    EXPECT_EQ(CommonStates::DepthReadWrite.DepthFunc, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
    EXPECT_EQ(CommonStates::ShadowTwoSidedRaster.DepthBias, -100);
    EXPECT_EQ(CommonStates::ShadowTwoSidedRaster.CullMode, D3D12_CULL_MODE_NONE);
    EXPECT_EQ(CommonStates::PremultipliedBlend.RenderTarget[0].SrcBlend, D3D12_BLEND_ONE);
    EXPECT_EQ(CommonStates::NoColorWriteBlend.RenderTarget[0].RenderTargetWriteMask, 0);

    // The bitonic sort's argument buffer goes with the two signatures.
    ASSERT_NE(BitonicSort::DispatchArgs.GetResource(), nullptr);
    // Taken just before Shutdown so that the drop can be counted: three objects, the two command
    // signatures and the bitonic sort argument buffer.
    const int liveBeforeShutdown = fake::LiveObjects;
    CommonStates::Shutdown();
    EXPECT_EQ(fake::LiveObjects, liveBeforeShutdown - 3);
    EXPECT_EQ(BitonicSort::DispatchArgs.GetResource(), nullptr);
    EXPECT_EQ(CommonStates::DispatchIndirectSignature.GetSignature(), nullptr);
    // After Shutdown the draw signature is no longer finalized but keeps its one argument, which
    // lets a later Initialize finalize it again without rebuilding its layout.
    EXPECT_FALSE(CommonStates::DrawIndirectSignature.IsFinalized());
    EXPECT_EQ(CommonStates::DrawIndirectSignature.GetArgumentCount(), 1u);
}

} // namespace

// A second start, on a new device as when the device is recreated, builds
// every description, descriptor and signature again on that device.
TEST_F(CommonStatesTest, InitializeBuildsSamplersAndCommandSignatures)
{
    {
        SCOPED_TRACE("first start");
        ExpectStartAndShutdown(*m_Device);
    }
    // Clears the pipeline, root signature and CPU descriptor caches built on the first device
    // before the device is replaced.
    DestroyAllPipelines();
    DestroyAllRootSignatures();
    CpuDescriptorAllocator::DestroyAll();

    // A new device starts with empty sampler and signature lists, which the index-based checks in
    // ExpectStartAndShutdown need.
    RootSignatureReadingDevice second;
    Graphics::Device = &second;
    {
        SCOPED_TRACE("second start");
        ExpectStartAndShutdown(second);
    }
    DestroyAllPipelines();
    DestroyAllRootSignatures();
    CpuDescriptorAllocator::DestroyAll();
    // Puts the fixture's own device back, so later code does not use the local device after it
    // goes out of scope.
    Graphics::Device = m_Device;
}

// A default SamplerState is anisotropic wrap with 16 as MaxAnisotropy, a white border and the
// largest float as MaxLOD, so it matches none of the shared samplers exactly; AnisoWrapSampler,
// for one, uses 4.
TEST_F(CommonStatesTest, SamplerDefaults)
{
    const SamplerState sampler;
    EXPECT_EQ(sampler.Filter, D3D12_FILTER_ANISOTROPIC);
    EXPECT_EQ(sampler.AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    EXPECT_EQ(sampler.MaxAnisotropy, 16u);
    EXPECT_EQ(sampler.ComparisonFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
    EXPECT_EQ(sampler.BorderColor[0], 1.0f);
    EXPECT_EQ(sampler.MaxLOD, 3.402823466e+38f);
}

TEST_F(CommonStatesTest, EqualSamplersShareOneDescriptor)
{
    SamplerState first;
    first.MipLODBias = 0.25f; // no shared sampler has a bias
    const SamplerState second = first;
    SamplerState other = first;
    other.MaxAnisotropy = 2;

    // first and second hold equal descriptions, while other differs only in MaxAnisotropy.
    const D3D12_CPU_DESCRIPTOR_HANDLE a = first.CreateDescriptor();
    const D3D12_CPU_DESCRIPTOR_HANDLE b = second.CreateDescriptor();
    const D3D12_CPU_DESCRIPTOR_HANDLE c = other.CreateDescriptor();
    EXPECT_EQ(a.ptr, b.ptr);
    EXPECT_NE(a.ptr, c.ptr);
    // Two device samplers, not three: second reused first's descriptor, and index 1 is the one
    // made for other.
    ASSERT_EQ(m_Device->m_Samplers.size(), 2u);
    EXPECT_EQ(m_Device->m_Samplers[0].handle.ptr, a.ptr);
    EXPECT_EQ(m_Device->m_Samplers[1].desc.MaxAnisotropy, 2u);
}

TEST_F(CommonStatesTest, CollidingSamplersGetTheirOwnDescriptors)
{
    SamplerState desc;
    desc.MinLOD = 2.0f; // apart from every other test's samplers
    // A fixed seed makes the search find the same pair on every run.
    std::mt19937_64 rng(5);
    std::unordered_map<uint32_t, uint64_t> seen;
    uint64_t pair[2] = {};
    // 2^21 random draws into a 32-bit hash give about (2^21)^2 / 2^33 = 512 expected colliding
    // pairs, so finding at least one is near certain.
    for (int i = 0; i < (1 << 21); ++i) {
        const uint64_t bits = rng();
        // Each draw fills 8 bytes, covering the 4-byte MipLODBias and the MaxAnisotropy field that
        // follows it.
        std::memcpy(&desc.MipLODBias, &bits, sizeof(bits)); // MipLODBias and MaxAnisotropy
        // Hashes the 52 bytes of D3D12_SAMPLER_DESC: 4 for Filter, 12 for the address modes, 4
        // each for bias, anisotropy and comparison, 16 for the border and 8 for the two LOD
        // limits.
        const auto [it, inserted] = seen.emplace(Crc32c(static_cast<D3D12_SAMPLER_DESC*>(&desc), 52), bits);
        // A failed insert means the hash was already seen; the value check skips a draw that
        // simply repeats earlier bits, so only different descriptions with equal hashes count.
        if (!inserted && it->second != bits) {
            pair[0] = it->second;
            pair[1] = bits;
            break;
        }
    }
    // pair stays all zeros when the loop ends without a collision, so equal halves mean none was
    // found.
    ASSERT_NE(pair[0], pair[1]) << "no colliding pair found";

    SamplerState a = desc, b = desc;
    std::memcpy(&a.MipLODBias, &pair[0], sizeof(uint64_t));
    std::memcpy(&b.MipLODBias, &pair[1], sizeof(uint64_t));
    // a and b hash the same but differ, so the cache must compare whole descriptions and give each
    // its own descriptor; calling again afterwards must return the same two handles.
    const D3D12_CPU_DESCRIPTOR_HANDLE handleA = a.CreateDescriptor();
    const D3D12_CPU_DESCRIPTOR_HANDLE handleB = b.CreateDescriptor();
    EXPECT_NE(handleA.ptr, handleB.ptr);
    EXPECT_EQ(m_Device->m_Samplers.size(), 2u);
    EXPECT_EQ(a.CreateDescriptor().ptr, handleA.ptr);
    EXPECT_EQ(b.CreateDescriptor().ptr, handleB.ptr);
}

TEST_F(CommonStatesTest, CommandSignatureStrides)
{
    ShaderRootSignature rs;
    // One root parameter made by MakeConstants(0, 3), so that signatures which set root arguments
    // have a root signature to refer to.
    rs.Reset(1, 0);
    rs[0].MakeConstants(0, 3);
    ASSERT_TRUE(rs.Finalize(L"Indirect"));

    struct Case {
        const char* name;
        std::vector<D3D12_INDIRECT_ARGUMENT_TYPE> types;
        UINT constantValues;
        UINT expectedStride;
        bool takesRootSignature;
    };
    // Strides are the byte sums of the arguments: constants take 4 bytes each (3 make 12, 2 plus a
    // 12-byte dispatch make 20), a vertex or index buffer view takes 16, so view plus draw is 32,
    // and each root CBV, SRV or UAV address takes 8, so three make 24.
    const Case cases[] = {
        {"dispatch", {D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH}, 0, 12, false},
        {"draw", {D3D12_INDIRECT_ARGUMENT_TYPE_DRAW}, 0, 16, false},
        {"draw indexed", {D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED}, 0, 20, false},
        {"three constants", {D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT}, 3, 12, true},
        {"constants then dispatch",
         {D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT, D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH}, 2, 20, true},
        {"vertex buffer then draw",
         {D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW, D3D12_INDIRECT_ARGUMENT_TYPE_DRAW}, 0, 32, false},
        {"index buffer", {D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW}, 0, 16, false},
        {"root views",
         {D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW, D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW,
          D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW},
         0, 24, true},
    };
    for (const Case& c : cases) {
        CommandSignature signature(static_cast<UINT>(c.types.size()));
        for (size_t i = 0; i < c.types.size(); ++i) {
            signature[i].Type = c.types[i];
            // Only constant arguments carry a value count, so the case's count is applied to those
            // entries alone.
            if (c.types[i] == D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT)
                signature[i].Constant.Num32BitValuesToSet = c.constantValues;
        }
        ASSERT_TRUE(signature.Finalize(&rs)) << c.name;
        const fake::CommandSignature& created = *m_Device->m_CommandSignatures.back();
        EXPECT_EQ(created.m_Desc.ByteStride, c.expectedStride) << c.name;
        EXPECT_EQ(created.m_Desc.NumArgumentDescs, c.types.size()) << c.name;
        // A root signature is passed to the device only when an argument changes root arguments
        // (constants or root views), as Direct3D 12 requires; otherwise null is passed even though
        // one was given.
        EXPECT_EQ(created.m_RootSignature, c.takesRootSignature ? rs.GetSignature() : nullptr) << c.name;
    }
}

TEST_F(CommonStatesTest, CommandSignatureFinalizesOnce)
{
    CommandSignature signature(1);
    signature[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
    ASSERT_TRUE(signature.Finalize());
    ID3D12CommandSignature* created = signature.GetSignature();
    // Changing the argument after Finalize has no effect: the second Finalize still returns true
    // and keeps the first device object, and the device holds only one signature.
    signature[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
    EXPECT_TRUE(signature.Finalize());
    EXPECT_EQ(signature.GetSignature(), created);
    EXPECT_EQ(m_Device->m_CommandSignatures.size(), 1u);
    signature.Destroy();
}

TEST_F(CommonStatesTest, FailedCommandSignatureIsReportedAndRetried)
{
    CommandSignature signature(1);
    signature[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
    // Makes the device refuse the next command signature, so Finalize reports failure and leaves
    // the signature unfinalized with no device object.
    m_Device->Refuse(fake::Creation::CommandSignature);
    EXPECT_FALSE(signature.Finalize());
    EXPECT_FALSE(signature.IsFinalized());
    EXPECT_EQ(signature.GetSignature(), nullptr);

    // Clearing the forced result lets creation succeed, showing that a failed Finalize can be
    // called again and succeed.
    m_Device->m_CreationResult = nullptr;
    EXPECT_TRUE(signature.Finalize());
    EXPECT_NE(signature.GetSignature(), nullptr);
    signature.Destroy();
}
