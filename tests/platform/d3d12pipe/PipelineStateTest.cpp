// Pipeline states: the display pipelines over the engine's shaders, every
// fixed-function state the engine uses, depth-only and eight-target
// pipelines, input layouts by semantic, compute, and descriptions D3D12
// rejects, each failing cleanly with the validation layer quiet.
#include "PipelineTestSupport.h"

#include "d3d12/PipelineState.h"

#include "CompiledShaders/BicubicHorizontalUpsamplePS.h"
#include "CompiledShaders/BicubicVerticalUpsamplePS.h"
#include "CompiledShaders/BilinearUpsamplePS.h"
#include "CompiledShaders/ColorPS.h"
#include "CompiledShaders/ColorVS.h"
#include "CompiledShaders/PositionOnlyVS.h"
#include "CompiledShaders/EightTargetsPS.h"
#include "CompiledShaders/ImageCS.h"
#include "CompiledShaders/MagnifyPixelsPS.h"
#include "CompiledShaders/OverlayCopyPS.h"
#include "CompiledShaders/PresentHDRPS.h"
#include "CompiledShaders/PresentSDRPS.h"
#include "CompiledShaders/ScreenQuadVS.h"
#include "CompiledShaders/SelectCS.h"
#include "CompiledShaders/SharpeningUpsamplePS.h"
#include "CompiledShaders/TexturePS.h"
#include "CompiledShaders/UintPS.h"

#include <functional>

using platform::d3d12::PipelineState;
using platform::d3d12::ToPipelineState;

namespace {

constexpr DXGI_FORMAT kSwapChainFormat = DXGI_FORMAT_R10G10B10A2_UNORM;

// The engine's blend descriptions, render target 0 only.
const D3D12_BLEND_DESC kBlends[] = {
    States::kNoColorWriteBlend,
    States::kOpaqueBlend,
    States::kPremultipliedBlend,
    States::Blend(TRUE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA), // alpha
    States::Blend(TRUE, D3D12_BLEND_ONE, D3D12_BLEND_ONE),                 // additive
    States::Blend(TRUE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_ONE),           // alpha additive
};

// The four rasteriser states in use and the six other non-conservative ones.
const D3D12_RASTERIZER_DESC kRasters[] = {
    States::kDefaultRaster,
    States::kTwoSidedRaster,
    States::kShadowRaster,
    States::kShadowTwoSidedRaster,
    States::Raster(D3D12_CULL_MODE_BACK, TRUE, 0, 0.0f, TRUE, FALSE),
    States::Raster(D3D12_CULL_MODE_BACK, FALSE, 0, 0.0f, FALSE, FALSE),
    States::Raster(D3D12_CULL_MODE_BACK, FALSE, 0, 0.0f, TRUE, FALSE),
    States::Raster(D3D12_CULL_MODE_NONE, TRUE, 0, 0.0f, TRUE),
    States::Raster(D3D12_CULL_MODE_BACK, FALSE, -100, -1.5f),
    States::Raster(D3D12_CULL_MODE_BACK, TRUE, 0, 0.0f, TRUE, FALSE, D3D12_FILL_MODE_WIREFRAME),
};

// Reversed depth: GREATER_EQUAL is the normal test.
const D3D12_DEPTH_STENCIL_DESC kDepths[] = {
    States::kDepthDisabled,
    States::Depth(TRUE, D3D12_DEPTH_WRITE_MASK_ALL, D3D12_COMPARISON_FUNC_GREATER_EQUAL),
    States::Depth(TRUE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_GREATER_EQUAL),
    States::Depth(TRUE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_LESS),
    States::Depth(TRUE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_EQUAL),
};

// Fixture for pipeline creation tests. SetUp builds one root signature, present, and every test
// may reuse it. PresentDesc pairs ScreenQuadVS with a chosen pixel shader under that signature, so
// a test changes only the fields it is checking.
class PipelineStateTest : public PipelineTest {
protected:
    // The base fixture's SetUp runs first, so everything built here rests on a ready base fixture.
    void SetUp() override
    {
        PipelineTest::SetUp();
        // Range's third argument is the base register, so this covers t0–t1 and the next line
        // covers u0. Both ranges are fixture members, so the addresses handed to Table point at
        // objects that live as long as the test.
        srvs = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0);
        uav = Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0);
        // Four root parameters and two static samplers. The parameters are a table of t0–t1, six
        // root constants at b0, a pixel-visible root SRV at t2 and a UAV table at u0. The samplers
        // are s0 (linear, clamp) and s1 (point, clamp). The display test checks the parameter
        // count of 4 through the created pipeline's signature.
        present = RootSignature(
            {Table(&srvs, 1), Constants(0, 6), RootView(D3D12_ROOT_PARAMETER_TYPE_SRV, 2, D3D12_SHADER_VISIBILITY_PIXEL),
             Table(&uav, 1)},
            {StaticSampler(0, D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP),
             StaticSampler(1, D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP)});
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a null
        // present signature.
        ASSERT_TRUE(present);
    }

    // Every description built here shares the present signature and the full-screen vertex shader.
    // Only the pixel shader and the target format differ, and the format defaults to
    // kSwapChainFormat.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC PresentDesc(D3D12_SHADER_BYTECODE ps, DXGI_FORMAT format = kSwapChainFormat)
    {
        return GraphicsDesc(present.Get(), Bytecode(g_pScreenQuadVS), ps, format);
    }

    D3D12_DESCRIPTOR_RANGE srvs{}, uav{};
    ComPtr<ID3D12RootSignature> present;
};

} // namespace

// Each display pixel shader must compile against the present signature into a graphics pipeline.
// The test then checks what the implementation records about that pipeline.
TEST_F(PipelineStateTest, DisplayPipelinesUnderThePresentSignature)
{
    struct Case {
        const char* name;
        D3D12_SHADER_BYTECODE ps;
        D3D12_BLEND_DESC blend;
        DXGI_FORMAT format;
        // The number of render targets the case binds. Each target slot up to this count gets the
        // case's format, so Hdr10Output binds two kSwapChainFormat targets.
        UINT targets;
    } cases[] = {
        {"OverlayBlend", Bytecode(g_pOverlayCopyPS), States::kPremultipliedBlend, kSwapChainFormat, 1},
        {"DisplayCopy", Bytecode(g_pPresentSDRPS), States::kOpaqueBlend, kSwapChainFormat, 1},
        {"Magnifier", Bytecode(g_pMagnifyPixelsPS), States::kOpaqueBlend, kSwapChainFormat, 1},
        {"BilinearScale", Bytecode(g_pBilinearUpsamplePS), States::kOpaqueBlend, kSwapChainFormat, 1},
        {"BicubicRows", Bytecode(g_pBicubicHorizontalUpsamplePS), States::kOpaqueBlend, DXGI_FORMAT_R11G11B10_FLOAT,
         1},
        {"BicubicColumns", Bytecode(g_pBicubicVerticalUpsamplePS), States::kOpaqueBlend, kSwapChainFormat, 1},
        {"SharpenScale", Bytecode(g_pSharpeningUpsamplePS), States::kOpaqueBlend, kSwapChainFormat, 1},
        {"Hdr10Output", Bytecode(g_pPresentHDRPS), States::kOpaqueBlend, kSwapChainFormat, 2},
    };
    for (const Case& c : cases) {
        // The case name is attached to every failure inside this iteration.
        SCOPED_TRACE(c.name);
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = PresentDesc(c.ps, c.format);
        desc.BlendState = c.blend;
        desc.NumRenderTargets = c.targets;
        for (UINT i = 0; i < c.targets; ++i)
            desc.RTVFormats[i] = c.format;
        ComPtr<ID3D12PipelineState> pipeline;
        // ASSERT ends the test at the first pipeline that fails. Because of this, the calls below
        // never run on a null pointer.
        ASSERT_EQ(Create(desc, &pipeline), S_OK);
        // Reaches the implementation object behind the COM interface, so the test can inspect the
        // Vulkan objects it holds.
        const PipelineState* impl = ToPipelineState(pipeline.Get());
        EXPECT_NE(impl->Pipeline(), VkPipeline(VK_NULL_HANDLE));
        EXPECT_NE(impl->Layout(), VkPipelineLayout(VK_NULL_HANDLE));
        EXPECT_FALSE(impl->IsCompute());
        // The whole present signature maps to one set layout.
        EXPECT_EQ(impl->SetLayouts().size(), 1u);
        // The recorded count follows desc.NumRenderTargets: 1 for most cases and 2 for
        // Hdr10Output.
        EXPECT_EQ(impl->RenderTargetCount(), c.targets);
        EXPECT_EQ(impl->Signature()->Description().parameters.size(), 4u);
        // Zero means no vertex buffer slot is fed. These pipelines draw a screen quad without
        // vertex input.
        EXPECT_EQ(impl->VertexSlotMask(), 0u);
        EXPECT_HRESULT_SUCCEEDED(pipeline->SetName(L"Present"));
    }

    // A null result pointer validates and answers S_FALSE, as D3D12 does.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = PresentDesc(Bytecode(g_pPresentSDRPS));
    // Calls the platform entry point directly, with a null output pointer, to check the
    // validate-only path.
    EXPECT_EQ(platform::CreatePipelineStateObject(Impl(), &desc, __uuidof(ID3D12PipelineState), nullptr), S_FALSE);
}

// Builds the full product of the tables above: 6 blends × 10 rasters × 5 depth states gives 300
// pipelines, all expected to succeed.
TEST_F(PipelineStateTest, EveryEngineBlendRasterAndDepthStateCombines)
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = PresentDesc(Bytecode(g_pPresentSDRPS), DXGI_FORMAT_R11G11B10_FLOAT);
    // A depth format is needed because four of the five kDepths entries enable the depth test.
    desc.DSVFormat = DXGI_FORMAT_D32_FLOAT;
    for (size_t b = 0; b < std::size(kBlends); ++b) {
        for (size_t r = 0; r < std::size(kRasters); ++r) {
            for (size_t d = 0; d < std::size(kDepths); ++d) {
                // The trace names the three indices. For example, "blend 3, raster 9, depth 4" is
                // alpha blending with wireframe fill and an EQUAL depth test.
                SCOPED_TRACE("blend " + std::to_string(b) + ", raster " + std::to_string(r) + ", depth " +
                             std::to_string(d));
                desc.BlendState = kBlends[b];
                desc.RasterizerState = kRasters[r];
                desc.DepthStencilState = kDepths[d];
                // ASSERT stops at the first combination that fails, instead of reporting hundreds
                // of failures that follow from it.
                ASSERT_EQ(Create(desc), S_OK);
            }
        }
    }

    // Conservative rasterisation is not offered; the call fails cleanly.
    desc.RasterizerState = States::Raster(D3D12_CULL_MODE_NONE, TRUE, 0, 0.0f, FALSE, TRUE, D3D12_FILL_MODE_SOLID,
                                          D3D12_CONSERVATIVE_RASTERIZATION_MODE_ON);
    ComPtr<ID3D12PipelineState> pipeline;
    // Conservative rasterisation must be refused with E_NOTIMPL, and the output pointer must stay
    // null.
    EXPECT_EQ(Create(desc, &pipeline), E_NOTIMPL);
    EXPECT_FALSE(pipeline);
}

TEST_F(PipelineStateTest, DepthOnlyPipelinesWithoutPixelShader)
{
    // Only a vertex-visible root CBV at b0 is declared. The input-assembler flag is set because
    // PositionOnlyVS reads positions from a vertex buffer.
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, D3D12_SHADER_VISIBILITY_VERTEX)}, {},
                      D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    const D3D12_INPUT_ELEMENT_DESC position[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
    // Each case pairs a depth format with a rasteriser state. stencil marks the two formats that
    // carry a stencil aspect and turns stencil testing on for them.
    struct Case {
        DXGI_FORMAT format;
        D3D12_RASTERIZER_DESC raster;
        bool stencil;
    } cases[] = {
        {DXGI_FORMAT_D32_FLOAT, States::kShadowRaster, false},
        {DXGI_FORMAT_D16_UNORM, States::kShadowTwoSidedRaster, false},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, States::kDefaultRaster, true},
        {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, States::kDefaultRaster, true},
    };
    for (const Case& c : cases) {
        // The format's numeric value tells the iterations apart in failure output.
        SCOPED_TRACE(int(c.format));
        // No pixel shader and DXGI_FORMAT_UNKNOWN give a pipeline with no colour target.
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc =
            GraphicsDesc(signature.Get(), Bytecode(g_pPositionOnlyVS), {}, DXGI_FORMAT_UNKNOWN);
        desc.InputLayout = {position, 1};
        desc.DSVFormat = c.format;
        desc.RasterizerState = c.raster;
        desc.BlendState = States::kNoColorWriteBlend;
        desc.DepthStencilState =
            States::Depth(TRUE, D3D12_DEPTH_WRITE_MASK_ALL, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
        if (c.stencil) {
            desc.DepthStencilState.StencilEnable = TRUE;
            // Front face order: keep on stencil fail, increment on depth fail, replace on pass,
            // with the stencil test EQUAL.
            desc.DepthStencilState.FrontFace = {D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_INCR, D3D12_STENCIL_OP_REPLACE,
                                                D3D12_COMPARISON_FUNC_EQUAL};
        }
        ComPtr<ID3D12PipelineState> pipeline;
        ASSERT_EQ(Create(desc, &pipeline), S_OK);
        // Depth-only means no colour targets are recorded.
        EXPECT_EQ(ToPipelineState(pipeline.Get())->RenderTargetCount(), 0u);
        // Mask 1 is bit 0: the single POSITION element reads input slot 0.
        EXPECT_EQ(ToPipelineState(pipeline.Get())->VertexSlotMask(), 1u);
        EXPECT_EQ(ToPipelineState(pipeline.Get())->DepthStencilFormat(), c.format);
    }

    // Cut-out shadows: a pixel shader that samples (and writes a colour no
    // target takes) over a depth-only target set.
    const D3D12_DESCRIPTOR_RANGE t0 = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0);
    // The signature holds only what TexturePS needs: t0 in a pixel-visible table and a linear,
    // wrapping s0.
    ComPtr<ID3D12RootSignature> cutout = RootSignature(
        {Table(&t0, 1, D3D12_SHADER_VISIBILITY_PIXEL)},
        {StaticSampler(0, D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_WRAP, D3D12_SHADER_VISIBILITY_PIXEL)});
    // TexturePS writes a colour, but with an UNKNOWN format there is no target to receive it, and
    // the pipeline must still be accepted.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc =
        GraphicsDesc(cutout.Get(), Bytecode(g_pScreenQuadVS), Bytecode(g_pTexturePS), DXGI_FORMAT_UNKNOWN);
    desc.DSVFormat = DXGI_FORMAT_D32_FLOAT;
    desc.RasterizerState = States::kShadowTwoSidedRaster;
    // kDepths[1] tests GREATER_EQUAL and writes depth, the normal reversed-depth state.
    desc.DepthStencilState = kDepths[1];
    desc.BlendState = States::kNoColorWriteBlend;
    EXPECT_EQ(Create(desc), S_OK);
}

TEST_F(PipelineStateTest, EightRenderTargetsAndGaps)
{
    // A different format in each of the eight slots, so the format read back from slot 7 can only
    // come from the last entry.
    const DXGI_FORMAT formats[8] = {
        DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT,
        DXGI_FORMAT_R32_FLOAT,      DXGI_FORMAT_R8_UNORM,           DXGI_FORMAT_R16_FLOAT,
        DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
    };
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = PresentDesc(Bytecode(g_pEightTargetsPS));
    desc.NumRenderTargets = 8;
    std::copy(std::begin(formats), std::end(formats), desc.RTVFormats);
    desc.DSVFormat = DXGI_FORMAT_D32_FLOAT;
    desc.DepthStencilState = kDepths[1];
    // Independent blending lets each target keep its own blend state from the loop below.
    desc.BlendState.IndependentBlendEnable = TRUE;
    // i % 6 cycles through kBlends, so targets 6 and 7 reuse the no-colour-write and opaque
    // states.
    for (UINT i = 0; i < 8; ++i)
        desc.BlendState.RenderTarget[i] = kBlends[i % std::size(kBlends)].RenderTarget[0];
    ComPtr<ID3D12PipelineState> pipeline;
    ASSERT_EQ(Create(desc, &pipeline), S_OK);
    EXPECT_EQ(ToPipelineState(pipeline.Get())->RenderTargetCount(), 8u);
    // Reading slot 7 back checks that formats are kept by index all the way to the last slot.
    EXPECT_EQ(ToPipelineState(pipeline.Get())->RenderTargetFormat(7), DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);

    // Unbound slots inside the count are allowed; outputs past them are dropped.
    desc.RTVFormats[1] = DXGI_FORMAT_UNKNOWN;
    // Slots 1 and 5 now have no format while the count stays at 8.
    desc.RTVFormats[5] = DXGI_FORMAT_UNKNOWN;
    EXPECT_EQ(Create(desc), S_OK);
    // Slots 3–7 must be cleared along with the count. The rejection test shows that a format past
    // the render-target count is refused.
    desc.NumRenderTargets = 3;
    std::fill(desc.RTVFormats + 3, desc.RTVFormats + 8, DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(Create(desc), S_OK);

    // An integer target takes an integer output, unblended.
    desc = PresentDesc(Bytecode(g_pUintPS), DXGI_FORMAT_R32_UINT);
    // UintPS against an R32_UINT target with the default blend state is the accepted integer case.
    // The rejection test blends the same pair and expects a refusal.
    EXPECT_EQ(Create(desc), S_OK);
}

// A valid interleaved and instanced layout is accepted. Then each single-field change that breaks
// it must be refused without creating a pipeline.
TEST_F(PipelineStateTest, InputLayoutsMatchBySemantic)
{
    // b0 for each stage separately, b1 shared.
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, D3D12_SHADER_VISIBILITY_VERTEX),
                       Constants(0, 4, D3D12_SHADER_VISIBILITY_PIXEL), RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 1)});
    // Slot 0 interleaves position and colour; slot 1 is per-instance; NORMAL
    // is not read; names are matched without regard to case.
    const D3D12_INPUT_ELEMENT_DESC elements[] = {
        {"position", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R16G16B16A16_SNORM, 2, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, D3D12_APPEND_ALIGNED_ELEMENT,
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA, 1},
    };
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc =
        GraphicsDesc(signature.Get(), Bytecode(g_pColorVS), Bytecode(g_pColorPS), DXGI_FORMAT_R8G8B8A8_UNORM);
    // Four elements over three slots. NORMAL is alone in slot 2.
    desc.InputLayout = {elements, UINT(std::size(elements))};
    desc.RasterizerState = States::kDefaultRaster;
    ComPtr<ID3D12PipelineState> pipeline;
    ASSERT_EQ(Create(desc, &pipeline), S_OK);
    // 0b11 is slots 0 and 1. Slot 2 holds only NORMAL, which is not read, so it stays out of the
    // mask.
    EXPECT_EQ(ToPipelineState(pipeline.Get())->VertexSlotMask(), 0b11u);
    EXPECT_EQ(ToPipelineState(pipeline.Get())->Plan().moves.size(), 1u);

    // change edits one element of a fresh copy of the layout. expected is the HRESULT that edit
    // must produce.
    struct Case {
        const char* name;
        std::function<void(D3D12_INPUT_ELEMENT_DESC*)> change;
        HRESULT expected;
    } cases[] = {
        {"missing TEXCOORD1", [](D3D12_INPUT_ELEMENT_DESC* e) { e[3].SemanticIndex = 0; }, E_INVALIDARG},
        {"integer format for a float input", [](D3D12_INPUT_ELEMENT_DESC* e) { e[0].Format = DXGI_FORMAT_R32G32B32_UINT; },
         E_INVALIDARG},
        {"semantic twice", [](D3D12_INPUT_ELEMENT_DESC* e) { e[1].SemanticName = "COLOR"; }, E_INVALIDARG},
        {"no semantic name", [](D3D12_INPUT_ELEMENT_DESC* e) { e[1].SemanticName = nullptr; }, E_INVALIDARG},
        {"slot out of range", [](D3D12_INPUT_ELEMENT_DESC* e) { e[1].InputSlot = 40; }, E_INVALIDARG},
        {"mixed classes in one slot",
         [](D3D12_INPUT_ELEMENT_DESC* e) { e[2].InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;
                                           // Turns slot 0 into a mix of per-vertex POSITION and
                                           // per-instance COLOR.
                                           e[2].InstanceDataStepRate = 1; },
         E_INVALIDARG},
        {"per-vertex with a step rate", [](D3D12_INPUT_ELEMENT_DESC* e) { e[0].InstanceDataStepRate = 1; },
         E_INVALIDARG},
        {"misaligned offset", [](D3D12_INPUT_ELEMENT_DESC* e) { e[3].AlignedByteOffset = 2; }, E_INVALIDARG},
        {"block-compressed format", [](D3D12_INPUT_ELEMENT_DESC* e) { e[2].Format = DXGI_FORMAT_BC1_UNORM; },
         E_INVALIDARG},
        {"instance step rate 2", [](D3D12_INPUT_ELEMENT_DESC* e) { e[3].InstanceDataStepRate = 2; }, E_NOTIMPL},
    };
    // Each case starts from the unchanged elements, so the edits never build on one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A local array of the same length. The description points into it only until this
        // iteration ends.
        D3D12_INPUT_ELEMENT_DESC changed[std::size(elements)];
        std::copy(std::begin(elements), std::end(elements), changed);
        c.change(changed);
        desc.InputLayout = {changed, UINT(std::size(changed))};
        ComPtr<ID3D12PipelineState> refused;
        EXPECT_EQ(Create(desc, &refused), c.expected);
        // A refused description must leave the output pointer null.
        EXPECT_FALSE(refused);
    }

    // No layout at all leaves every vertex input unfed.
    desc.InputLayout = {nullptr, 0};
    // With no layout at all, the vertex shader's inputs have no source and the description is
    // invalid.
    EXPECT_EQ(Create(desc), E_INVALIDARG);
}

TEST_F(PipelineStateTest, ComputeWithStructuredBufferCountedUavAndRootConstants)
{
    const D3D12_DESCRIPTOR_RANGE items = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0);
    // The fourth argument is the register space. This UAV sits at u0 in space 1, which the case
    // below removes.
    const D3D12_DESCRIPTOR_RANGE selected = Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 1);
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(&items, 1), Table(&selected, 1), Constants(0, 2)});
    // Fields in order: root signature, compute shader, node mask 1, no cached blob, no flags.
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc{signature.Get(), Bytecode(g_pSelectCS), 1, {}, D3D12_PIPELINE_STATE_FLAG_NONE};
    ComPtr<ID3D12PipelineState> pipeline;
    ASSERT_EQ(Create(desc, &pipeline), S_OK);
    const PipelineState* impl = ToPipelineState(pipeline.Get());
    EXPECT_TRUE(impl->IsCompute());
    EXPECT_EQ(impl->BindPoint(), VK_PIPELINE_BIND_POINT_COMPUTE);
    // Two set layouts for this signature, where the present signature gave one.
    EXPECT_EQ(impl->SetLayouts().size(), 2u);
    // Four bindings are planned for the SRV, the space-1 UAV and the root constants.
    EXPECT_EQ(impl->Plan().bindings.size(), 4u);

    // Each signature differs from the good one in one way: small has one root constant where two
    // are given above, and noCounterSpace has no table for the space-1 UAV.
    ComPtr<ID3D12RootSignature> small = RootSignature({Table(&items, 1), Table(&selected, 1), Constants(0, 1)});
    ComPtr<ID3D12RootSignature> noCounterSpace = RootSignature({Table(&items, 1), Constants(0, 2)});
    struct Case {
        const char* name;
        ID3D12RootSignature* signature;
        D3D12_SHADER_BYTECODE cs;
        HRESULT expected;
    } cases[] = {
        {"no compute shader", signature.Get(), {}, E_INVALIDARG},
        {"vertex shader in the compute slot", signature.Get(), Bytecode(g_pScreenQuadVS), E_INVALIDARG},
        {"no root signature", nullptr, Bytecode(g_pSelectCS), E_INVALIDARG},
        {"too few root constants", small.Get(), Bytecode(g_pSelectCS), E_INVALIDARG},
        {"UAV in space 1 not covered", noCounterSpace.Get(), Bytecode(g_pSelectCS), E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's signature and shader replace the good ones; the other fields stay as in desc.
        D3D12_COMPUTE_PIPELINE_STATE_DESC bad{c.signature, c.cs, 1, {}, D3D12_PIPELINE_STATE_FLAG_NONE};
        ComPtr<ID3D12PipelineState> refused;
        EXPECT_EQ(Create(bad, &refused), c.expected);
        // A refusal must not hand back a pipeline object.
        EXPECT_FALSE(refused);
    }
}

TEST_F(PipelineStateTest, ComputeWithWrittenAndReadStorageImages)
{
    // The value the test expects in binding 1's imageFormat.
    constexpr uint32_t kSpirvFormatR11G11B10 = 8;
    const D3D12_DESCRIPTOR_RANGE images = Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, 0);
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(&images, 1)});
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc{signature.Get(), Bytecode(g_pImageCS), 1, {}, D3D12_PIPELINE_STATE_FLAG_NONE};
    ComPtr<ID3D12PipelineState> pipeline;
    ASSERT_EQ(Create(desc, &pipeline), S_OK);
    const auto& bindings = ToPipelineState(pipeline.Get())->Plan().bindings;
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].type, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
    // Binding 0 expects imageFormat 0, while binding 1 expects kSpirvFormatR11G11B10.
    EXPECT_EQ(bindings[0].imageFormat, 0u);
    EXPECT_EQ(bindings[1].type, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
    EXPECT_EQ(bindings[1].imageFormat, kSpirvFormatR11G11B10);
}

TEST_F(PipelineStateTest, DescriptionsD3D12RejectsFailCleanly)
{
    const D3D12_DESCRIPTOR_RANGE t0 = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0);
    const D3D12_DESCRIPTOR_RANGE u0 = Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0);
    const D3D12_STATIC_SAMPLER_DESC s0 =
        StaticSampler(0, D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    // Each signature below differs from good in one place: t0 missing, t0 as a root SRV, a UAV
    // range in its place, vertex-only visibility, s0 missing, or the pixel stage denied.
    ComPtr<ID3D12RootSignature> samplerOnly = RootSignature({}, {s0});
    ComPtr<ID3D12RootSignature> rootSrv = RootSignature({RootView(D3D12_ROOT_PARAMETER_TYPE_SRV, 0)}, {s0});
    ComPtr<ID3D12RootSignature> uavRange = RootSignature({Table(&u0, 1)}, {s0});
    ComPtr<ID3D12RootSignature> vertexOnly = RootSignature({Table(&t0, 1, D3D12_SHADER_VISIBILITY_VERTEX)}, {s0});
    ComPtr<ID3D12RootSignature> noSampler = RootSignature({Table(&t0, 1)});
    ComPtr<ID3D12RootSignature> denied =
        RootSignature({Table(&t0, 1)}, {s0}, D3D12_ROOT_SIGNATURE_FLAG_DENY_PIXEL_SHADER_ROOT_ACCESS);
    ComPtr<ID3D12RootSignature> good = RootSignature({Table(&t0, 1)}, {s0});
    // Used two ways: starting one word in for the "no SPIR-V" case, and in full as a too-short
    // module.
    const uint32_t garbage[8] = {0x07230203, 0x00010000, 0, 100, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const D3D12_INPUT_ELEMENT_DESC position[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
    // A stream-output entry, used only to check that stream output is refused.
    D3D12_SO_DECLARATION_ENTRY streamEntry{0, "SV_Position", 0, 0, 4, 0};

    using Change = std::function<void(D3D12_GRAPHICS_PIPELINE_STATE_DESC&)>;
    // change edits one copy of a description that would otherwise succeed. expected is the HRESULT
    // that edit must give.
    struct Case {
        const char* name;
        Change change;
        HRESULT expected;
    } cases[] = {
        {"control: the unchanged description", [](auto&) {}, S_OK},
        {"no vertex shader", [](auto& d) { d.VS = {}; }, E_INVALIDARG},
        {"pixel shader in the vertex slot", [](auto& d) { d.VS = Bytecode(g_pTexturePS); }, E_INVALIDARG},
        {"bytes that are no SPIR-V", [&](auto& d) { d.VS = {garbage + 1, sizeof(garbage) - 4}; }, E_INVALIDARG},
        {"a truncated module", [&](auto& d) { d.PS = {garbage, sizeof(garbage)}; }, E_INVALIDARG},
        {"odd bytecode length", [](auto& d) { d.PS.BytecodeLength -= 1; }, E_INVALIDARG},
        {"no root signature", [](auto& d) { d.pRootSignature = nullptr; }, E_INVALIDARG},
        {"t0 not in the root signature", [&](auto& d) { d.pRootSignature = samplerOnly.Get(); }, E_INVALIDARG},
        {"t0 given as a root SRV", [&](auto& d) { d.pRootSignature = rootSrv.Get(); }, E_INVALIDARG},
        {"a UAV range where t0 is read", [&](auto& d) { d.pRootSignature = uavRange.Get(); }, E_INVALIDARG},
        {"t0 visible to the vertex stage only", [&](auto& d) { d.pRootSignature = vertexOnly.Get(); }, E_INVALIDARG},
        {"s0 not in the root signature", [&](auto& d) { d.pRootSignature = noSampler.Get(); }, E_INVALIDARG},
        {"pixel stage denied root access", [&](auto& d) { d.pRootSignature = denied.Get(); }, E_INVALIDARG},
        {"nine render targets", [](auto& d) { d.NumRenderTargets = 9; }, E_INVALIDARG},
        {"a format past the render-target count", [](auto& d) { d.RTVFormats[1] = DXGI_FORMAT_R8G8B8A8_UNORM; },
         E_INVALIDARG},
        {"a typeless render target", [](auto& d) { d.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_TYPELESS; }, E_INVALIDARG},
        {"a depth format as render target", [](auto& d) { d.RTVFormats[0] = DXGI_FORMAT_D32_FLOAT; }, E_INVALIDARG},
        {"a colour format as depth", [](auto& d) { d.DSVFormat = DXGI_FORMAT_R8G8B8A8_UNORM; }, E_INVALIDARG},
        {"float output to an integer target", [](auto& d) { d.RTVFormats[0] = DXGI_FORMAT_R32_UINT; }, E_INVALIDARG},
        {"blending an integer target",
         [](auto& d) {
             d.PS = Bytecode(g_pUintPS);
             d.RTVFormats[0] = DXGI_FORMAT_R32_UINT;
             // The pixel shader's integer output now matches the target, so the premultiplied
             // blend is the one thing left to refuse.
             d.BlendState = States::kPremultipliedBlend;
         },
         E_INVALIDARG},
        {"a colour factor for alpha",
         [](auto& d) {
             d.BlendState = States::kPremultipliedBlend;
             // SRC_COLOR is a colour factor, and this case expects it to be refused in an alpha
             // slot.
             d.BlendState.RenderTarget[0].SrcBlendAlpha = D3D12_BLEND_SRC_COLOR;
         },
         E_INVALIDARG},
        {"blending and a logic operation",
         [](auto& d) {
             d.BlendState = States::kPremultipliedBlend;
             d.BlendState.RenderTarget[0].LogicOpEnable = TRUE;
         },
         E_INVALIDARG},
        {"no blend operation",
         [](auto& d) {
             d.BlendState = States::kPremultipliedBlend;
             // 0 is not one of D3D12_BLEND_OP's named values, so the operation is left unset.
             d.BlendState.RenderTarget[0].BlendOp = D3D12_BLEND_OP(0);
         },
         E_INVALIDARG},
        {"no primitive topology type",
         [](auto& d) { d.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED; }, E_INVALIDARG},
        {"control: lines", [](auto& d) { d.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE; }, S_OK},
        {"points", [](auto& d) { d.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT; }, E_NOTIMPL},
        {"patches", [](auto& d) { d.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH; }, E_NOTIMPL},
        {"no fill mode", [](auto& d) { d.RasterizerState.FillMode = D3D12_FILL_MODE(0); }, E_INVALIDARG},
        {"no cull mode", [](auto& d) { d.RasterizerState.CullMode = D3D12_CULL_MODE(0); }, E_INVALIDARG},
        {"depth test without a function",
         [](auto& d) {
             // The depth format is set first, so that the refusal comes from the zero comparison
             // function and not from a missing target.
             d.DSVFormat = DXGI_FORMAT_D32_FLOAT;
             d.DepthStencilState = kDepths[1];
             d.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC(0);
         },
         E_INVALIDARG},
        {"stencil without operations",
         [](auto& d) {
             d.DSVFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
             d.DepthStencilState.StencilEnable = TRUE;
             // One back-face operation is left at 0 while stencil testing is on.
             d.DepthStencilState.BackFace.StencilPassOp = D3D12_STENCIL_OP(0);
         },
         E_INVALIDARG},
        {"control: four samples with alpha to coverage",
         [](auto& d) {
             d.SampleDesc.Count = 4;
             d.BlendState.AlphaToCoverageEnable = TRUE;
             // Four samples with alpha to coverage and a partial sample mask form a control, so
             // these must be accepted.
             d.SampleMask = 0x5;
         },
         S_OK},
        {"sample count 0", [](auto& d) { d.SampleDesc.Count = 0; }, E_INVALIDARG},
        {"sample count 3", [](auto& d) { d.SampleDesc.Count = 3; }, E_INVALIDARG},
        {"sample quality 1", [](auto& d) { d.SampleDesc.Quality = 1; }, E_INVALIDARG},
        {"node mask 2", [](auto& d) { d.NodeMask = 2; }, E_INVALIDARG},
        {"the pixel shader reads what the vertex shader does not write",
         [&](auto& d) {
             // PositionOnlyVS, with the present signature and a position layout, passes every
             // other check. The only fault is TexturePS reading an output this vertex shader never
             // writes.
             d.VS = Bytecode(g_pPositionOnlyVS);
             d.pRootSignature = present.Get();
             d.InputLayout = {position, 1};
         },
         E_INVALIDARG},
        {"a geometry shader", [](auto& d) { d.GS = Bytecode(g_pScreenQuadVS); }, E_NOTIMPL},
        {"stream output", [&](auto& d) { d.StreamOutput = {&streamEntry, 1, nullptr, 0, 0}; }, E_NOTIMPL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh, valid description with TexturePS under good.
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc =
            GraphicsDesc(good.Get(), Bytecode(g_pScreenQuadVS), Bytecode(g_pTexturePS));
        c.change(desc);
        ComPtr<ID3D12PipelineState> pipeline;
        EXPECT_EQ(Create(desc, &pipeline), c.expected);
        // A pipeline must exist exactly when the expected code is a success: the control cases
        // yield one and every refusal yields none.
        EXPECT_EQ(bool(pipeline), SUCCEEDED(c.expected));
    }
    D3D12_GRAPHICS_PIPELINE_STATE_DESC* none = nullptr;
    // A null description is refused with E_INVALIDARG, even with a null output pointer.
    EXPECT_EQ(platform::CreatePipelineStateObject(Impl(), none, __uuidof(ID3D12PipelineState), nullptr), E_INVALIDARG);
}
