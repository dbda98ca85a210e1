// Shared pieces of the root-signature and pipeline tests: a device on the
// default adapter (lavapipe), root-signature builders, and the fixed-function
// state descriptions the engine's pipelines use. Every test ends by asserting
// that the validation layer stayed quiet.
#pragma once
#include <d3d12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "D3D12DescBuilders.h"
#include "HresultChecks.h"
#include "d3d12/Device.h"
#include "d3d12/PipelineFactory.h"
#include "d3d12/Validation.h"

#include <cfloat>
#include <vector>

using Microsoft::WRL::ComPtr;

// The fixed-function states the engine's pipelines are built from.
namespace States {

// Arguments follow the D3D12_RASTERIZER_DESC field order. DepthBiasClamp is fixed at 0,
// DepthClipEnable at TRUE and ForcedSampleCount at 0, so none of them can be set through this
// helper. Antialiased lines default to on.
inline D3D12_RASTERIZER_DESC Raster(D3D12_CULL_MODE cull, BOOL counterClockwise = TRUE, INT bias = 0,
                                    FLOAT slope = 0.0f, BOOL multisample = FALSE, BOOL aaLines = TRUE,
                                    D3D12_FILL_MODE fill = D3D12_FILL_MODE_SOLID,
                                    D3D12_CONSERVATIVE_RASTERIZATION_MODE conservative =
                                        D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF)
{
    // Field order is FillMode, CullMode, FrontCounterClockwise, DepthBias, DepthBiasClamp,
    // SlopeScaledDepthBias, DepthClipEnable, MultisampleEnable, AntialiasedLineEnable,
    // ForcedSampleCount, ConservativeRaster. A reordered argument would still compile, because
    // most of these are integers.
    return D3D12_RASTERIZER_DESC{fill, cull, counterClockwise, bias, 0.0f, slope, TRUE, multisample, aaLines, 0,
                                 conservative};
}

// Only render target 0 is described. The value-initialised b leaves AlphaToCoverage and
// IndependentBlend FALSE, so the other seven targets stay zeroed. The alpha channel always blends
// ONE, INV_SRC_ALPHA, ADD, whatever src and dst are given.
inline D3D12_BLEND_DESC Blend(BOOL enable, D3D12_BLEND src, D3D12_BLEND dst, UINT8 mask = D3D12_COLOR_WRITE_ENABLE_ALL)
{
    D3D12_BLEND_DESC b{};
    // Order is BlendEnable, LogicOpEnable, SrcBlend, DestBlend, BlendOp, SrcBlendAlpha,
    // DestBlendAlpha, BlendOpAlpha, LogicOp, RenderTargetWriteMask. The logic op is off, so NOOP
    // is never applied.
    b.RenderTarget[0] = {enable,
                         FALSE,
                         src,
                         dst,
                         D3D12_BLEND_OP_ADD,
                         D3D12_BLEND_ONE,
                         D3D12_BLEND_INV_SRC_ALPHA,
                         D3D12_BLEND_OP_ADD,
                         D3D12_LOGIC_OP_NOOP,
                         mask};
    return b;
}

inline D3D12_DEPTH_STENCIL_DESC Depth(BOOL enable, D3D12_DEPTH_WRITE_MASK write, D3D12_COMPARISON_FUNC func)
{
    // Both stencil faces keep every value and always pass. Stencil itself is disabled below, so
    // this face only gives the validation layer well-formed values.
    D3D12_DEPTH_STENCILOP_DESC face{D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                                    D3D12_COMPARISON_FUNC_ALWAYS};
    // StencilEnable is FALSE with full read and write masks. Only depth is configurable.
    return D3D12_DEPTH_STENCIL_DESC{enable, write, func, FALSE, 0xFF, 0xFF, face, face};
}

inline const D3D12_RASTERIZER_DESC kDefaultRaster = Raster(D3D12_CULL_MODE_BACK);
inline const D3D12_RASTERIZER_DESC kTwoSidedRaster = Raster(D3D12_CULL_MODE_NONE);
// Shadow states differ from the default ones only by a constant bias of -100 and a slope-scaled
// bias of -1.5.
inline const D3D12_RASTERIZER_DESC kShadowRaster = Raster(D3D12_CULL_MODE_BACK, TRUE, -100, -1.5f);
inline const D3D12_RASTERIZER_DESC kShadowTwoSidedRaster = Raster(D3D12_CULL_MODE_NONE, TRUE, -100, -1.5f);

// A write mask of 0 stops all colour output. The blend factors do not matter here because blending
// is disabled.
inline const D3D12_BLEND_DESC kNoColorWriteBlend = Blend(FALSE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA, 0);
inline const D3D12_BLEND_DESC kOpaqueBlend = Blend(FALSE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA);
// Premultiplied-alpha colour: result = src × 1 + dst × (1 − src alpha).
inline const D3D12_BLEND_DESC kPremultipliedBlend = Blend(TRUE, D3D12_BLEND_ONE, D3D12_BLEND_INV_SRC_ALPHA);

// With depth testing off, the ALWAYS comparison and the zero write mask only keep the description
// well formed.
inline const D3D12_DEPTH_STENCIL_DESC kDepthDisabled =
    Depth(FALSE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_ALWAYS);

} // namespace States

// Each test gets its own device. Any validation message raised anywhere during the test fails it
// in TearDown.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null adapter selects the default adapter. If creation fails, the ASSERT ends SetUp and
        // gtest skips the test body.
        ASSERT_HRESULT_SUCCEEDED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)));
    }

    void TearDown() override
    {
        // The device is released before counting, so messages raised while it and its children are
        // destroyed are counted too.
        device.Reset();
        EXPECT_EQ(platform::VulkanValidationMessageCount(), 0u);
    }

    // Casts the COM interface to the implementation's device, which the platform:: creation
    // functions take directly.
    platform::d3d12::Device* Impl() const { return platform::d3d12::ToDevice(device.Get()); }

    // The desc is serialised at version 1 and the blob goes to the platform creator, so the same
    // blob path as real use is exercised. A serialisation failure is returned before blob is
    // touched. The error blob's text is dropped.
    HRESULT CreateRootSignature(const D3D12_ROOT_SIGNATURE_DESC& desc, ComPtr<ID3D12RootSignature>& out)
    {
        ComPtr<ID3DBlob> blob, error;
        HRESULT hr = D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error);
        if (FAILED(hr))
            return hr;
        return platform::CreateRootSignatureObject(Impl(), blob->GetBufferPointer(), blob->GetBufferSize(),
                                                   IID_PPV_ARGS(&out));
    }

    // desc points into parameters and samplers only for the duration of the call. On failure the
    // EXPECT records it and a null ComPtr comes back, so callers should ASSERT on the result.
    ComPtr<ID3D12RootSignature> RootSignature(const std::vector<D3D12_ROOT_PARAMETER>& parameters,
                                              const std::vector<D3D12_STATIC_SAMPLER_DESC>& samplers = {},
                                              D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE)
    {
        D3D12_ROOT_SIGNATURE_DESC desc{UINT(parameters.size()), parameters.data(), UINT(samplers.size()),
                                       samplers.data(), flags};
        ComPtr<ID3D12RootSignature> signature;
        EXPECT_HRESULT_SUCCEEDED(CreateRootSignature(desc, signature));
        return signature;
    }

    // The HRESULT is returned whether or not out is given. Tests that only check the outcome pass
    // no out, and the pipeline is then released when this returns.
    HRESULT Create(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, ComPtr<ID3D12PipelineState>* out = nullptr)
    {
        ComPtr<ID3D12PipelineState> pipeline;
        HRESULT hr = platform::CreatePipelineStateObject(Impl(), &desc, IID_PPV_ARGS(&pipeline));
        if (out)
            *out = pipeline;
        return hr;
    }

    // Compute twin of the overload above, differing only in the desc type.
    HRESULT Create(const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc, ComPtr<ID3D12PipelineState>* out = nullptr)
    {
        ComPtr<ID3D12PipelineState> pipeline;
        HRESULT hr = platform::CreatePipelineStateObject(Impl(), &desc, IID_PPV_ARGS(&pipeline));
        if (out)
            *out = pipeline;
        return hr;
    }

    // One colour target, two-sided, opaque, no depth: the display pipelines' states.
    static D3D12_GRAPHICS_PIPELINE_STATE_DESC GraphicsDesc(ID3D12RootSignature* signature, D3D12_SHADER_BYTECODE vs,
                                                           D3D12_SHADER_BYTECODE ps,
                                                           DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM)
    {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = signature;
        desc.VS = vs;
        desc.PS = ps;
        desc.BlendState = States::kOpaqueBlend;
        // All sample bits are set. A zero mask would discard every sample.
        desc.SampleMask = 0xFFFFFFFFu;
        desc.RasterizerState = States::kTwoSidedRaster;
        desc.DepthStencilState = States::kDepthDisabled;
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        // Passing DXGI_FORMAT_UNKNOWN makes a pipeline with no colour target: the count is 0 and
        // RTVFormats[0] stays UNKNOWN.
        desc.NumRenderTargets = format == DXGI_FORMAT_UNKNOWN ? 0 : 1;
        desc.RTVFormats[0] = format;
        // Single-sampled at quality 0, which matches MultisampleEnable FALSE in kTwoSidedRaster.
        desc.SampleDesc = {1, 0};
        // Node mask 1 selects the single device node.
        desc.NodeMask = 1;
        return desc;
    }

    ComPtr<ID3D12Device> device;
};
