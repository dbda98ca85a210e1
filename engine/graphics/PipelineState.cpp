/*
 * Pipeline descriptions start zeroed, and the setters copy fields one by one, so any byte left
 * unset stays zero. Finalize turns a description into a key made of its bytes, plus the input
 * elements for graphics. It then asks a cache of the matching kind for the pipeline state, and the
 * device's create call runs only for a key the cache has not seen. The root signature's device
 * object is read only at Finalize, so a signature that is set first and finalized later is still
 * picked up. DestroyAllPipelines empties both caches.
 */
#include "engine/graphics/PipelineState.h"

#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Hash.h"
#include "engine/graphics/RootSignature.h"

using Microsoft::WRL::ComPtr;

namespace {

// All bits are set, so every sample of a multisampled target is written.
constexpr UINT kDefaultSampleMask = 0xFFFFFFFF;
// Only bit 0 is set, so the pipeline is created for the first GPU node.
constexpr UINT kNodeMask = 1;

// There is one cache per kind, so a graphics key is never compared with a compute key.
DescriptionCache<ID3D12PipelineState> s_GraphicsPSOCache;
DescriptionCache<ID3D12PipelineState> s_ComputePSOCache;

// A signature that has not been finalized yields null, and the description then carries no root
// signature.
ID3D12RootSignature* CreatedSignature(const ShaderRootSignature* rootSignature)
{
    return rootSignature != nullptr ? rootSignature->GetSignature() : nullptr;
}

void ReportFailure(const char* kind, HRESULT hr)
{
    std::fprintf(stderr, "%s pipeline state could not be created (0x%08X)\n", kind, static_cast<unsigned>(hr));
}

// Field by field, so the padding of the description keeps its zeros
// whatever the caller's copy holds there.
void CopyRenderTargetBlend(D3D12_RENDER_TARGET_BLEND_DESC& to, const D3D12_RENDER_TARGET_BLEND_DESC& from)
{
    to.BlendEnable = from.BlendEnable;
    to.LogicOpEnable = from.LogicOpEnable;
    to.SrcBlend = from.SrcBlend;
    to.DestBlend = from.DestBlend;
    to.BlendOp = from.BlendOp;
    to.SrcBlendAlpha = from.SrcBlendAlpha;
    to.DestBlendAlpha = from.DestBlendAlpha;
    to.BlendOpAlpha = from.BlendOpAlpha;
    to.LogicOp = from.LogicOp;
    to.RenderTargetWriteMask = from.RenderTargetWriteMask;
}

} // namespace

GraphicsPipeline::GraphicsPipeline()
{
    // The zero fill also covers padding, which the key hashes along with the fields.
    std::memset(&m_PSODesc, 0, sizeof(m_PSODesc));
    m_PSODesc.SampleMask = kDefaultSampleMask;
    // D3D12 does not accept a sample count of 0; a count of 1 means no multisampling.
    m_PSODesc.SampleDesc.Count = 1;
    m_PSODesc.NodeMask = kNodeMask;
}

void GraphicsPipeline::SetBlendState(const D3D12_BLEND_DESC& blendDesc)
{
    D3D12_BLEND_DESC& blend = m_PSODesc.BlendState;
    blend.AlphaToCoverageEnable = blendDesc.AlphaToCoverageEnable;
    blend.IndependentBlendEnable = blendDesc.IndependentBlendEnable;
    for (UINT i = 0; i < D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        CopyRenderTargetBlend(blend.RenderTarget[i], blendDesc.RenderTarget[i]);
}

void GraphicsPipeline::SetRasterizerState(const D3D12_RASTERIZER_DESC& rasterizerDesc)
{
    m_PSODesc.RasterizerState = rasterizerDesc; // no padding in this one
}

void GraphicsPipeline::SetDepthStencilState(const D3D12_DEPTH_STENCIL_DESC& depthStencilDesc)
{
    D3D12_DEPTH_STENCIL_DESC& depth = m_PSODesc.DepthStencilState;
    depth.DepthEnable = depthStencilDesc.DepthEnable;
    depth.DepthWriteMask = depthStencilDesc.DepthWriteMask;
    depth.DepthFunc = depthStencilDesc.DepthFunc;
    depth.StencilEnable = depthStencilDesc.StencilEnable;
    depth.StencilReadMask = depthStencilDesc.StencilReadMask;
    depth.StencilWriteMask = depthStencilDesc.StencilWriteMask;
    depth.FrontFace = depthStencilDesc.FrontFace;
    depth.BackFace = depthStencilDesc.BackFace;
}

void GraphicsPipeline::SetRenderTargetFormat(DXGI_FORMAT rtvFormat, DXGI_FORMAT dsvFormat, UINT msaaCount,
                                             UINT msaaQuality)
{
    SetRenderTargetFormats(1, &rtvFormat, dsvFormat, msaaCount, msaaQuality);
}

void GraphicsPipeline::SetRenderTargetFormats(UINT numRtvs, const DXGI_FORMAT* rtvFormats, DXGI_FORMAT dsvFormat,
                                              UINT msaaCount, UINT msaaQuality)
{
    if (numRtvs > D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT) {
        std::fprintf(stderr, "Graphics pipeline: %u render-target formats cut to %u\n", numRtvs,
                     D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT);
        numRtvs = D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT;
    }
    for (UINT i = 0; i < numRtvs; ++i)
        m_PSODesc.RTVFormats[i] = rtvFormats[i];
    // Formats past the new count but below the old one are reset to UNKNOWN, so a shorter list
    // leaves no old format in the key. For example, three targets followed by one clears entries 1
    // and 2. The min keeps the loop inside the array.
    const UINT previous = std::min<UINT>(m_PSODesc.NumRenderTargets, D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT);
    for (UINT i = numRtvs; i < previous; ++i)
        m_PSODesc.RTVFormats[i] = DXGI_FORMAT_UNKNOWN;
    m_PSODesc.NumRenderTargets = numRtvs;
    m_PSODesc.DSVFormat = dsvFormat;
    m_PSODesc.SampleDesc.Count = msaaCount;
    m_PSODesc.SampleDesc.Quality = msaaQuality;
}

void GraphicsPipeline::SetInputLayout(UINT numElements, const D3D12_INPUT_ELEMENT_DESC* inputElementDescs)
{
    // Only the count is stored here; Finalize sets the element pointer after hashing.
    m_PSODesc.InputLayout.NumElements = numElements;
    if (numElements == 0 || inputElementDescs == nullptr) {
        m_PSODesc.InputLayout.NumElements = 0;
        m_InputLayouts.reset();
        return;
    }
    std::shared_ptr<D3D12_INPUT_ELEMENT_DESC[]> elements(new D3D12_INPUT_ELEMENT_DESC[numElements]);
    std::copy(inputElementDescs, inputElementDescs + numElements, elements.get());
    m_InputLayouts = std::move(elements);
}

bool GraphicsPipeline::Finalize()
{
    m_PSODesc.pRootSignature = CreatedSignature(m_RootSignature);

    // The array's address takes no part: equal elements in other arrays share.
    m_PSODesc.InputLayout.pInputElementDescs = nullptr;
    DescriptionKey key;
    key.Append(m_PSODesc);
    // The elements are hashed by content, count times element size bytes, and nothing is added
    // when the layout is empty.
    key.Append(m_InputLayouts.get(), m_PSODesc.InputLayout.NumElements * sizeof(D3D12_INPUT_ELEMENT_DESC));
    // The pointer is restored after hashing so the device reads the elements from the shared copy.
    m_PSODesc.InputLayout.pInputElementDescs = m_InputLayouts.get();

    // This runs only when the key is not found. A failing HRESULT is reported and leaves no
    // object.
    auto create = [this](ComPtr<ID3D12PipelineState>& created) {
        const HRESULT hr = Graphics::Device->CreateGraphicsPipelineState(&m_PSODesc, IID_PPV_ARGS(&created));
        if (FAILED(hr))
            ReportFailure("Graphics", hr);
        return hr;
    };
    // A failed creation leaves m_PSO null, so Finalize returns false.
    m_PSO = s_GraphicsPSOCache.FindOrCreate(key.Hash(), key.Bytes(), create).object;
    return m_PSO != nullptr;
}

ComputePipeline::ComputePipeline()
{
    std::memset(&m_PSODesc, 0, sizeof(m_PSODesc));
    m_PSODesc.NodeMask = kNodeMask;
}

bool ComputePipeline::Finalize()
{
    m_PSODesc.pRootSignature = CreatedSignature(m_RootSignature);

    // The whole description is the key; there is no separate array to append.
    DescriptionKey key;
    key.Append(m_PSODesc);

    auto create = [this](ComPtr<ID3D12PipelineState>& created) {
        const HRESULT hr = Graphics::Device->CreateComputePipelineState(&m_PSODesc, IID_PPV_ARGS(&created));
        if (FAILED(hr))
            ReportFailure("Compute", hr);
        return hr;
    };
    m_PSO = s_ComputePSOCache.FindOrCreate(key.Hash(), key.Bytes(), create).object;
    return m_PSO != nullptr;
}

void DestroyAllPipelines()
{
    s_GraphicsPSOCache.Clear();
    s_ComputePSOCache.Clear();
}
