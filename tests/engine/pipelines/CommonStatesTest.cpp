#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <unordered_map>

#include "PipelineTestFixture.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Hash.h"

using CommonStatesTest = PipelineTest;

// The only test that runs the whole set-up: the process-wide command
// signatures lose their arguments at shutdown and are not built again.
TEST_F(CommonStatesTest, InitializeBuildsSamplersAndCommandSignatures)
{
    CommonStates::Initialize();

    ASSERT_EQ(m_Device.m_Samplers.size(), CommonStates::kSharedSamplerCount);
    std::set<SIZE_T> handles;
    for (const D3D12_CPU_DESCRIPTOR_HANDLE handle : CommonStates::SamplerDescriptors)
        handles.insert(handle.ptr);
    EXPECT_EQ(handles.size(), CommonStates::kSharedSamplerCount);

    const D3D12_SAMPLER_DESC& border = m_Device.m_Samplers[6].desc;
    EXPECT_EQ(border.Filter, D3D12_FILTER_MIN_MAG_MIP_POINT);
    EXPECT_EQ(border.AddressV, D3D12_TEXTURE_ADDRESS_MODE_BORDER);
    EXPECT_EQ(border.BorderColor[3], 0.0f);

    // An equal description finds the cached descriptor.
    const SamplerState linearClamp = CommonStates::LinearClampSampler;
    EXPECT_EQ(linearClamp.CreateDescriptor().ptr, CommonStates::SamplerDescriptors[3].ptr);
    EXPECT_EQ(m_Device.m_Samplers.size(), CommonStates::kSharedSamplerCount);

    ASSERT_EQ(m_Device.m_CommandSignatures.size(), 2u);
    EXPECT_EQ(m_Device.m_CommandSignatures[0]->m_Desc.ByteStride, 12u);
    EXPECT_EQ(m_Device.m_CommandSignatures[0]->m_Arguments.at(0).Type, D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH);
    EXPECT_EQ(m_Device.m_CommandSignatures[1]->m_Desc.ByteStride, 16u);
    EXPECT_EQ(m_Device.m_CommandSignatures[1]->m_Arguments.at(0).Type, D3D12_INDIRECT_ARGUMENT_TYPE_DRAW);
    for (const fake::CommandSignature* created : m_Device.m_CommandSignatures) {
        EXPECT_EQ(created->m_RootSignature, nullptr);
        EXPECT_EQ(created->m_Desc.NodeMask, 1u);
        EXPECT_EQ(created->m_Name, L"CommandSignature");
    }
    EXPECT_EQ(CommonStates::DispatchIndirectSignature.GetSignature(), m_Device.m_CommandSignatures[0]);

    // Shared states modules plug into root signatures and pipelines.
    ShaderRootSignature rs;
    rs.Reset(0, 2);
    rs.AddStaticSampler(0, CommonStates::LinearBorderSampler);
    rs.AddStaticSampler(1, CommonStates::ShadowSampler);
    EXPECT_EQ(rs.GetStaticSamplers()[0].BorderColor, D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK);
    EXPECT_EQ(rs.GetStaticSamplers()[1].ComparisonFunc, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
    EXPECT_EQ(CommonStates::DepthReadWrite.DepthFunc, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
    EXPECT_EQ(CommonStates::ShadowTwoSidedRaster.DepthBias, -100);
    EXPECT_EQ(CommonStates::ShadowTwoSidedRaster.CullMode, D3D12_CULL_MODE_NONE);
    EXPECT_EQ(CommonStates::PremultipliedBlend.RenderTarget[0].SrcBlend, D3D12_BLEND_ONE);
    EXPECT_EQ(CommonStates::NoColorWriteBlend.RenderTarget[0].RenderTargetWriteMask, 0);

    const int liveBeforeShutdown = fake::LiveObjects;
    CommonStates::Shutdown();
    EXPECT_EQ(fake::LiveObjects, liveBeforeShutdown - 2);
    EXPECT_EQ(CommonStates::DispatchIndirectSignature.GetSignature(), nullptr);
    EXPECT_EQ(CommonStates::DrawIndirectSignature.GetArgumentCount(), 0u);
}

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

    const D3D12_CPU_DESCRIPTOR_HANDLE a = first.CreateDescriptor();
    const D3D12_CPU_DESCRIPTOR_HANDLE b = second.CreateDescriptor();
    const D3D12_CPU_DESCRIPTOR_HANDLE c = other.CreateDescriptor();
    EXPECT_EQ(a.ptr, b.ptr);
    EXPECT_NE(a.ptr, c.ptr);
    ASSERT_EQ(m_Device.m_Samplers.size(), 2u);
    EXPECT_EQ(m_Device.m_Samplers[0].handle.ptr, a.ptr);
    EXPECT_EQ(m_Device.m_Samplers[1].desc.MaxAnisotropy, 2u);
}

TEST_F(CommonStatesTest, CollidingSamplersGetTheirOwnDescriptors)
{
    SamplerState desc;
    desc.MinLOD = 2.0f; // apart from every other test's samplers
    std::mt19937_64 rng(5);
    std::unordered_map<uint32_t, uint64_t> seen;
    uint64_t pair[2] = {};
    for (int i = 0; i < (1 << 21); ++i) {
        const uint64_t bits = rng();
        std::memcpy(&desc.MipLODBias, &bits, sizeof(bits)); // MipLODBias and MaxAnisotropy
        const auto [it, inserted] = seen.emplace(Crc32c(static_cast<D3D12_SAMPLER_DESC*>(&desc), 52), bits);
        if (!inserted && it->second != bits) {
            pair[0] = it->second;
            pair[1] = bits;
            break;
        }
    }
    ASSERT_NE(pair[0], pair[1]) << "no colliding pair found";

    SamplerState a = desc, b = desc;
    std::memcpy(&a.MipLODBias, &pair[0], sizeof(uint64_t));
    std::memcpy(&b.MipLODBias, &pair[1], sizeof(uint64_t));
    const D3D12_CPU_DESCRIPTOR_HANDLE handleA = a.CreateDescriptor();
    const D3D12_CPU_DESCRIPTOR_HANDLE handleB = b.CreateDescriptor();
    EXPECT_NE(handleA.ptr, handleB.ptr);
    EXPECT_EQ(m_Device.m_Samplers.size(), 2u);
    EXPECT_EQ(a.CreateDescriptor().ptr, handleA.ptr);
    EXPECT_EQ(b.CreateDescriptor().ptr, handleB.ptr);
}

TEST_F(CommonStatesTest, CommandSignatureStrides)
{
    ShaderRootSignature rs;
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
            if (c.types[i] == D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT)
                signature[i].Constant.Num32BitValuesToSet = c.constantValues;
        }
        ASSERT_TRUE(signature.Finalize(&rs)) << c.name;
        const fake::CommandSignature& created = *m_Device.m_CommandSignatures.back();
        EXPECT_EQ(created.m_Desc.ByteStride, c.expectedStride) << c.name;
        EXPECT_EQ(created.m_Desc.NumArgumentDescs, c.types.size()) << c.name;
        EXPECT_EQ(created.m_RootSignature, c.takesRootSignature ? rs.GetSignature() : nullptr) << c.name;
    }
}

TEST_F(CommonStatesTest, CommandSignatureFinalizesOnce)
{
    CommandSignature signature(1);
    signature[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
    ASSERT_TRUE(signature.Finalize());
    ID3D12CommandSignature* created = signature.GetSignature();
    signature[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
    EXPECT_TRUE(signature.Finalize());
    EXPECT_EQ(signature.GetSignature(), created);
    EXPECT_EQ(m_Device.m_CommandSignatures.size(), 1u);
    signature.Destroy();
}

TEST_F(CommonStatesTest, FailedCommandSignatureIsReportedAndRetried)
{
    CommandSignature signature(1);
    signature[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
    m_Device.Refuse(fake::Creation::CommandSignature);
    EXPECT_FALSE(signature.Finalize());
    EXPECT_FALSE(signature.IsFinalized());
    EXPECT_EQ(signature.GetSignature(), nullptr);

    m_Device.m_CreationResult = nullptr;
    EXPECT_TRUE(signature.Finalize());
    EXPECT_NE(signature.GetSignature(), nullptr);
    signature.Destroy();
}
