// The shared state descriptions that modules plug into their root signatures
// and pipelines, the sampler description type with its descriptor cache, and
// indirect command signatures.
#pragma once

#include <d3d12.h>
#include <wrl/client.h>

#include <cstddef>
#include <memory>

class ShaderRootSignature;

class SamplerState : public D3D12_SAMPLER_DESC {
public:
    SamplerState();

    // A CPU sampler descriptor for this description, shared by equal
    // descriptions; the unset handle when no descriptor can be allocated.
    D3D12_CPU_DESCRIPTOR_HANDLE CreateDescriptor() const;
};

class CommandSignature {
public:
    // Arguments of unset type until the owner fills them.
    explicit CommandSignature(UINT numArguments);
    CommandSignature(const CommandSignature&) = delete;
    CommandSignature& operator=(const CommandSignature&) = delete;

    D3D12_INDIRECT_ARGUMENT_DESC& operator[](size_t index) { return m_Arguments[index]; }
    const D3D12_INDIRECT_ARGUMENT_DESC& operator[](size_t index) const { return m_Arguments[index]; }

    // The root signature is passed to the device only when an argument needs
    // it. Once it succeeded later calls do nothing. False (with a message on
    // standard error, and no signature) when the device cannot create it.
    bool Finalize(const ShaderRootSignature* rootSignature = nullptr);

    // Releases the created signature and unsets the arguments; the count
    // stays, so the signature can be filled and finalized again.
    void Destroy();

    ID3D12CommandSignature* GetSignature() const { return m_Signature.Get(); }
    bool IsFinalized() const { return m_Finalized; }
    UINT GetArgumentCount() const { return m_NumArguments; }

private:
    bool m_Finalized = false;
    UINT m_NumArguments = 0;
    std::unique_ptr<D3D12_INDIRECT_ARGUMENT_DESC[]> m_Arguments;
    Microsoft::WRL::ComPtr<ID3D12CommandSignature> m_Signature;
};

namespace CommonStates {

extern SamplerState LinearWrapSampler;
extern SamplerState AnisoWrapSampler;
extern SamplerState ShadowSampler;
extern SamplerState LinearClampSampler;
extern SamplerState PointWrapSampler;
extern SamplerState PointClampSampler;
extern SamplerState PointBorderSampler;
extern SamplerState LinearBorderSampler;

// The descriptors of the eight samplers above, in that order.
constexpr size_t kSharedSamplerCount = 8;
extern D3D12_CPU_DESCRIPTOR_HANDLE SamplerDescriptors[kSharedSamplerCount];

extern D3D12_RASTERIZER_DESC DefaultRaster;
extern D3D12_RASTERIZER_DESC DefaultRasterMsaa;
extern D3D12_RASTERIZER_DESC DefaultRasterCw;
extern D3D12_RASTERIZER_DESC DefaultRasterCwMsaa;
extern D3D12_RASTERIZER_DESC TwoSidedRaster;
extern D3D12_RASTERIZER_DESC TwoSidedRasterMsaa;
extern D3D12_RASTERIZER_DESC TwoSidedConservativeRaster;
extern D3D12_RASTERIZER_DESC ShadowRaster;
extern D3D12_RASTERIZER_DESC ShadowRasterCw;
extern D3D12_RASTERIZER_DESC ShadowTwoSidedRaster;
extern D3D12_RASTERIZER_DESC WireframeRaster;

extern D3D12_BLEND_DESC NoColorWriteBlend;
extern D3D12_BLEND_DESC OpaqueBlend;
extern D3D12_BLEND_DESC PremultipliedBlend;
extern D3D12_BLEND_DESC AlphaBlend;
extern D3D12_BLEND_DESC AdditiveBlend;
extern D3D12_BLEND_DESC AlphaAdditiveBlend;

extern D3D12_DEPTH_STENCIL_DESC DepthDisabled;
extern D3D12_DEPTH_STENCIL_DESC DepthReadWrite;
extern D3D12_DEPTH_STENCIL_DESC DepthReadOnly;
extern D3D12_DEPTH_STENCIL_DESC DepthReadOnlyAlt; // equal to DepthReadOnly
extern D3D12_DEPTH_STENCIL_DESC DepthReadOnlyLess;
extern D3D12_DEPTH_STENCIL_DESC DepthEqual;

extern CommandSignature DispatchIndirectSignature;
extern CommandSignature DrawIndirectSignature;

void Initialize();
void Shutdown();

} // namespace CommonStates
