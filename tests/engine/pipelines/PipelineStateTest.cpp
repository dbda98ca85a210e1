/*
 * Tests graphics and compute pipeline descriptions and their finalisation against a recording
 * device. It checks that Finalize shares one device pipeline state between equal descriptions and
 * creates separate ones otherwise. Each test uses a root signature with one constant buffer built
 * in SetUp, fills a description through setters, finalises it, and reads what the device recorded
 * in m_GraphicsPipelines or m_ComputePipelines. Sharing is judged by content: equal elements in
 * another array and states differing only in padding must share, while a colliding hash or a
 * changed shader must not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <unordered_map>

#include "PipelineTestFixture.h"
#include "engine/graphics/Hash.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"

namespace {

// Stand-ins for embedded shader binaries; the recording device never reads them.
const unsigned char kVertexShader[16] = {1};
const unsigned char kPixelShader[16] = {2};
// The shader blobs differ only in their first byte, which is enough to make different pipelines.
const unsigned char kOtherPixelShader[16] = {3};

// The semantic names live in named arrays so a test can compare a recorded SemanticName pointer
// with kPosition.
const char kPosition[] = "POSITION";
const char kTexcoord[] = "TEXCOORD";

// TEXCOORD starts at byte 12, right after the three 4-byte floats of POSITION.
const D3D12_INPUT_ELEMENT_DESC kElements[2] = {
    {kPosition, 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {kTexcoord, 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
};

} // namespace

class PipelineStateTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        m_RootSignature.Reset(1, 0);
        m_RootSignature[0].MakeConstantBuffer(0);
        // The signature must be finalised here, since every pipeline below points at it and the
        // recorded pRootSignature is compared with GetSignature.
        ASSERT_TRUE(m_RootSignature.Finalize(L"Pipeline Test"));
    }

    // A finished pipeline as modules build one before copying it into a family.
    GraphicsPipeline Described(const D3D12_INPUT_ELEMENT_DESC* elements = kElements)
    {
        GraphicsPipeline pso;
        pso.SetRootSignature(m_RootSignature);
        pso.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
        pso.SetRenderTargetFormat(DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_D32_FLOAT);
        // The elements are given by pointer; a test passes an equal copy to check that only their
        // content counts.
        pso.SetInputLayout(2, elements);
        pso.SetVertexShader(kVertexShader, sizeof(kVertexShader));
        pso.SetPixelShader(kPixelShader, sizeof(kPixelShader));
        return pso;
    }

    ShaderRootSignature m_RootSignature;
};

TEST_F(PipelineStateTest, DefaultDescription)
{
    const GraphicsPipeline graphics;
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = graphics.GetDesc();
    // A default description masks every sample, uses one sample and node mask 1, and has no render
    // targets or input elements.
    EXPECT_EQ(desc.SampleMask, 0xFFFFFFFFu);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
    EXPECT_EQ(desc.NodeMask, 1u);
    EXPECT_EQ(desc.NumRenderTargets, 0u);
    EXPECT_EQ(desc.InputLayout.NumElements, 0u);
    EXPECT_EQ(ComputePipeline().GetDesc().NodeMask, 1u);
}

TEST_F(PipelineStateTest, IdenticalDescriptionsShareOnePipelineState)
{
    GraphicsPipeline first = Described();
    GraphicsPipeline second = Described();
    ASSERT_TRUE(first.Finalize());
    ASSERT_TRUE(second.Finalize());
    EXPECT_EQ(first.GetPipelineStateObject(), second.GetPipelineStateObject());
    // Both Finalize calls succeed, but the device is asked only once.
    ASSERT_EQ(m_Device->m_GraphicsPipelines.size(), 1u);

    const fake::PipelineState& created = *m_Device->m_GraphicsPipelines[0];
    // The recorded description carries the finalised root signature and its own copy of both
    // elements.
    EXPECT_EQ(created.m_GraphicsDesc.pRootSignature, m_RootSignature.GetSignature());
    ASSERT_EQ(created.m_InputElements.size(), 2u);
    EXPECT_EQ(created.m_InputElements[1].AlignedByteOffset, 12u);
}

TEST_F(PipelineStateTest, EqualElementsInOtherArraysShare)
{
    D3D12_INPUT_ELEMENT_DESC copy[2];
    std::memcpy(copy, kElements, sizeof(copy));
    GraphicsPipeline first = Described(kElements);
    GraphicsPipeline second = Described(copy);
    ASSERT_TRUE(first.Finalize());
    ASSERT_TRUE(second.Finalize());
    EXPECT_EQ(first.GetPipelineStateObject(), second.GetPipelineStateObject());
    EXPECT_EQ(m_Device->m_GraphicsPipelines.size(), 1u);
}

TEST_F(PipelineStateTest, SingleTargetAfterThreeClearsTheOthers)
{
    const DXGI_FORMAT formats[3] = {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R32_UINT};
    GraphicsPipeline pso = Described();
    pso.SetRenderTargetFormats(3, formats, DXGI_FORMAT_D32_FLOAT);
    // A single-target call after three formats sets one target and clears the other slots. Its own
    // arguments set the depth format (here DXGI_FORMAT_UNKNOWN) and the sample settings: 4 samples
    // at quality 2.
    pso.SetRenderTargetFormat(DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_UNKNOWN, 4, 2);
    ASSERT_TRUE(pso.Finalize());

    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = m_Device->m_GraphicsPipelines.at(0)->m_GraphicsDesc;
    EXPECT_EQ(desc.NumRenderTargets, 1u);
    EXPECT_EQ(desc.RTVFormats[0], DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(desc.RTVFormats[1], DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(desc.RTVFormats[2], DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(desc.DSVFormat, DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(desc.SampleDesc.Count, 4u);
    EXPECT_EQ(desc.SampleDesc.Quality, 2u);
}

TEST_F(PipelineStateTest, MoreThanEightFormatsAreCut)
{
    DXGI_FORMAT formats[9];
    for (DXGI_FORMAT& format : formats)
        format = DXGI_FORMAT_R8G8B8A8_UNORM;
    GraphicsPipeline pso = Described();
    // Nine formats are cut to eight, and the depth format given in the same call must still be
    // stored.
    pso.SetRenderTargetFormats(9, formats, DXGI_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(pso.GetDesc().NumRenderTargets, 8u);
    EXPECT_EQ(pso.GetDesc().DSVFormat, DXGI_FORMAT_D24_UNORM_S8_UINT) << "the ninth format overran the list";
}

TEST_F(PipelineStateTest, EmptyInputLayoutPointsToNone)
{
    GraphicsPipeline pso = Described();
    // An empty layout must reach the device as zero elements with a null pointer.
    pso.SetInputLayout(0, nullptr);
    ASSERT_TRUE(pso.Finalize());
    const D3D12_INPUT_LAYOUT_DESC& layout = m_Device->m_GraphicsPipelines.at(0)->m_GraphicsDesc.InputLayout;
    EXPECT_EQ(layout.NumElements, 0u);
    EXPECT_EQ(layout.pInputElementDescs, nullptr);
}

TEST_F(PipelineStateTest, CopyWithAnotherShaderIsItsOwnPipeline)
{
    GraphicsPipeline original = Described();
    GraphicsPipeline variant;
    // Assignment copies the description, so changing the variant's pixel shader leaves the
    // original's in place, and each finalises to its own device object.
    variant = original;
    variant.SetPixelShader(kOtherPixelShader, sizeof(kOtherPixelShader));
    ASSERT_TRUE(original.Finalize());
    ASSERT_TRUE(variant.Finalize());

    EXPECT_NE(original.GetPipelineStateObject(), variant.GetPipelineStateObject());
    EXPECT_EQ(original.GetDesc().PS.pShaderBytecode, kPixelShader);
    ASSERT_EQ(m_Device->m_GraphicsPipelines.size(), 2u);
    // The copy shares the input elements rather than owning another array.
    EXPECT_EQ(m_Device->m_GraphicsPipelines[0]->m_GraphicsDesc.InputLayout.pInputElementDescs,
              m_Device->m_GraphicsPipelines[1]->m_GraphicsDesc.InputLayout.pInputElementDescs);
    // Each recorded call still holds both elements.
    EXPECT_EQ(m_Device->m_GraphicsPipelines[1]->m_InputElements.size(), 2u);
}

TEST_F(PipelineStateTest, InputElementsOutliveTheCopiedPipeline)
{
    GraphicsPipeline survivor;
    {
        GraphicsPipeline original = Described();
        // The original goes out of scope before the copy finalises, so the copy alone must keep
        // the elements alive. The recorded semantic name is still the same kPosition pointer.
        survivor = original;
    }
    ASSERT_TRUE(survivor.Finalize());
    const auto& elements = m_Device->m_GraphicsPipelines.at(0)->m_InputElements;
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].SemanticName, kPosition);
}

// States a caller built on the stack may carry stray bytes in their padding.
TEST_F(PipelineStateTest, PaddingOfGivenStatesTakesNoPart)
{
    D3D12_BLEND_DESC cleanBlend, dirtyBlend;
    std::memset(&cleanBlend, 0, sizeof(cleanBlend));
    // The dirty structs start filled with 0xAB and 0xCD bytes, so their padding holds those bytes
    // while the named fields below are set identically in both.
    std::memset(&dirtyBlend, 0xAB, sizeof(dirtyBlend));
    D3D12_DEPTH_STENCIL_DESC cleanDepth, dirtyDepth;
    std::memset(&cleanDepth, 0, sizeof(cleanDepth));
    std::memset(&dirtyDepth, 0xCD, sizeof(dirtyDepth));
    for (D3D12_BLEND_DESC* blend : {&cleanBlend, &dirtyBlend}) {
        blend->AlphaToCoverageEnable = FALSE;
        blend->IndependentBlendEnable = FALSE;
        for (D3D12_RENDER_TARGET_BLEND_DESC& target : blend->RenderTarget) {
            target = {};
            target.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        }
    }
    for (D3D12_DEPTH_STENCIL_DESC* depth : {&cleanDepth, &dirtyDepth}) {
        depth->DepthEnable = TRUE;
        depth->DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
        depth->DepthFunc = D3D12_COMPARISON_FUNC_GREATER_EQUAL;
        depth->StencilEnable = FALSE;
        depth->StencilReadMask = 0xFF;
        depth->StencilWriteMask = 0xFF;
        depth->FrontFace = {};
        depth->BackFace = {};
    }

    GraphicsPipeline clean = Described();
    clean.SetBlendState(cleanBlend);
    clean.SetDepthStencilState(cleanDepth);
    GraphicsPipeline dirty = Described();
    dirty.SetBlendState(dirtyBlend);
    dirty.SetDepthStencilState(dirtyDepth);
    ASSERT_TRUE(clean.Finalize());
    ASSERT_TRUE(dirty.Finalize());
    // Both descriptions differ only in padding bytes and must therefore share one object.
    EXPECT_EQ(clean.GetPipelineStateObject(), dirty.GetPipelineStateObject());
    EXPECT_EQ(m_Device->m_GraphicsPipelines.size(), 1u);
}

// Two compute descriptions whose whole-description hashes collide must not
// share a pipeline state.
TEST_F(PipelineStateTest, CollidingComputeDescriptionsGetTheirOwnStates)
{
    ComputePipeline probe;
    probe.SetRootSignature(m_RootSignature);
    probe.SetComputeShader(kVertexShader, 0);
    ASSERT_TRUE(probe.Finalize()); // fills the description's root signature
    // The probe's description, now holding the root signature pointer, is copied so that only
    // CS.BytecodeLength varies in the struct hashed below.
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc = probe.GetDesc();

    std::mt19937_64 rng(11);
    std::unordered_map<uint32_t, SIZE_T> seen;
    SIZE_T lengths[2] = {};
    // Up to 2^21 random lengths are hashed, and the map keeps the first length seen for each hash.
    // With a 32-bit hash about 2^42 / 2^33 = 512 repeats are expected among that many, so a
    // colliding pair is almost sure to be found.
    for (int i = 0; i < (1 << 21); ++i) {
        desc.CS.BytecodeLength = static_cast<SIZE_T>(rng());
        const auto [it, inserted] = seen.emplace(Crc32c(&desc, sizeof(desc)), desc.CS.BytecodeLength);
        if (!inserted && it->second != desc.CS.BytecodeLength) {
            lengths[0] = it->second;
            lengths[1] = desc.CS.BytecodeLength;
            break;
        }
    }
    // Both lengths still zero means no collision was found.
    ASSERT_NE(lengths[0], lengths[1]) << "no colliding pair found";

    ComputePipeline a, b;
    a.SetRootSignature(m_RootSignature);
    a.SetComputeShader(kVertexShader, lengths[0]);
    b.SetRootSignature(m_RootSignature);
    b.SetComputeShader(kVertexShader, lengths[1]);
    ASSERT_TRUE(a.Finalize());
    ASSERT_TRUE(b.Finalize());
    EXPECT_NE(a.GetPipelineStateObject(), b.GetPipelineStateObject());
    // The probe made the first creation, then a and b each reached the device with their own
    // lengths.
    ASSERT_EQ(m_Device->m_ComputePipelines.size(), 3u);
    EXPECT_EQ(m_Device->m_ComputePipelines[1]->m_ComputeDesc.CS.BytecodeLength, lengths[0]);
    EXPECT_EQ(m_Device->m_ComputePipelines[2]->m_ComputeDesc.CS.BytecodeLength, lengths[1]);
}

TEST_F(PipelineStateTest, ComputeSharesAndDiffersByShader)
{
    ComputePipeline first, second, other;
    for (ComputePipeline* pso : {&first, &second, &other})
        pso->SetRootSignature(m_RootSignature);
    // The same bytes at the same address share a state, and a different blob gets its own.
    first.SetComputeShader(kVertexShader, sizeof(kVertexShader));
    second.SetComputeShader(kVertexShader, sizeof(kVertexShader));
    other.SetComputeShader(kPixelShader, sizeof(kPixelShader));
    ASSERT_TRUE(first.Finalize());
    ASSERT_TRUE(second.Finalize());
    ASSERT_TRUE(other.Finalize());
    EXPECT_EQ(first.GetPipelineStateObject(), second.GetPipelineStateObject());
    EXPECT_NE(first.GetPipelineStateObject(), other.GetPipelineStateObject());
    ASSERT_EQ(m_Device->m_ComputePipelines.size(), 2u);
    EXPECT_EQ(m_Device->m_ComputePipelines[0]->m_ComputeDesc.pRootSignature, m_RootSignature.GetSignature());
    EXPECT_EQ(m_Device->m_ComputePipelines[0]->m_ComputeDesc.NodeMask, 1u);
}

TEST_F(PipelineStateTest, FailedCreationIsReportedAndRetried)
{
    // Both kinds of creation are refused, so Finalize must report false and leave no object.
    m_Device->Refuse(fake::Creation::GraphicsPipelineState, E_INVALIDARG);
    m_Device->Refuse(fake::Creation::ComputePipelineState, E_INVALIDARG);
    GraphicsPipeline graphics = Described();
    ComputePipeline compute;
    compute.SetRootSignature(m_RootSignature);
    compute.SetComputeShader(kVertexShader, sizeof(kVertexShader));
    EXPECT_FALSE(graphics.Finalize());
    EXPECT_FALSE(compute.Finalize());
    EXPECT_EQ(graphics.GetPipelineStateObject(), nullptr);
    EXPECT_EQ(compute.GetPipelineStateObject(), nullptr);

    // Once the refusal is cleared, the same compute pipeline is finalised again. FinishesInTime
    // aborts if the failed attempt left an entry that later calls would wait on.
    m_Device->m_CreationResult = nullptr;
    GraphicsPipeline graphicsAgain = Described();
    EXPECT_TRUE(FinishesInTime([&] { return graphicsAgain.Finalize(); }));
    EXPECT_TRUE(FinishesInTime([&] { return compute.Finalize(); }));
    // Only the retries reached the device, one for each kind.
    EXPECT_EQ(m_Device->m_GraphicsPipelines.size(), 1u);
    EXPECT_EQ(m_Device->m_ComputePipelines.size(), 1u);
}
