// Pipeline descriptions filled through setters at initialisation and
// finalised into pipeline states that equal descriptions share.
#pragma once

#include <d3d12.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class ShaderRootSignature;

// Every byte of a description that no setter fills stays zero, so equal
// descriptions hash alike.
class GraphicsPipeline {
public:
    GraphicsPipeline();

    void SetRootSignature(const ShaderRootSignature& rootSignature) { m_RootSignature = &rootSignature; }
    void SetBlendState(const D3D12_BLEND_DESC& blendDesc);
    void SetRasterizerState(const D3D12_RASTERIZER_DESC& rasterizerDesc);
    void SetDepthStencilState(const D3D12_DEPTH_STENCIL_DESC& depthStencilDesc);
    void SetSampleMask(UINT sampleMask) { m_PSODesc.SampleMask = sampleMask; }
    void SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE topologyType)
    {
        m_PSODesc.PrimitiveTopologyType = topologyType;
    }
    void SetRenderTargetFormat(DXGI_FORMAT rtvFormat, DXGI_FORMAT dsvFormat, UINT msaaCount = 1, UINT msaaQuality = 0);
    // At most D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT formats; more are cut
    // (with a message on standard error).
    void SetRenderTargetFormats(UINT numRtvs, const DXGI_FORMAT* rtvFormats, DXGI_FORMAT dsvFormat, UINT msaaCount = 1,
                                UINT msaaQuality = 0);
    // The elements are copied into an array that later copies of this
    // pipeline share.
    void SetInputLayout(UINT numElements, const D3D12_INPUT_ELEMENT_DESC* inputElementDescs);
    void SetVertexShader(const void* binary, size_t size) { m_PSODesc.VS = {binary, size}; }
    void SetPixelShader(const void* binary, size_t size) { m_PSODesc.PS = {binary, size}; }

    // Finds or creates the pipeline state. False (with a message on standard
    // error, and no pipeline state) when the device cannot create it.
    bool Finalize();

    ID3D12PipelineState* GetPipelineStateObject() const { return m_PSO; }
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& GetDesc() const { return m_PSODesc; }

private:
    const ShaderRootSignature* m_RootSignature = nullptr;
    ID3D12PipelineState* m_PSO = nullptr;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC m_PSODesc;
    std::shared_ptr<const D3D12_INPUT_ELEMENT_DESC[]> m_InputLayouts;
};

class ComputePipeline {
public:
    ComputePipeline();

    void SetRootSignature(const ShaderRootSignature& rootSignature) { m_RootSignature = &rootSignature; }
    void SetComputeShader(const void* binary, size_t size) { m_PSODesc.CS = {binary, size}; }

    // As GraphicsPipeline::Finalize.
    bool Finalize();

    ID3D12PipelineState* GetPipelineStateObject() const { return m_PSO; }
    const D3D12_COMPUTE_PIPELINE_STATE_DESC& GetDesc() const { return m_PSODesc; }

private:
    const ShaderRootSignature* m_RootSignature = nullptr;
    ID3D12PipelineState* m_PSO = nullptr;
    D3D12_COMPUTE_PIPELINE_STATE_DESC m_PSODesc;
};

// Releases every cached pipeline state of both caches.
void DestroyAllPipelines();
