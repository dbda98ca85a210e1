// What the device's CreateRootSignature, CreateGraphicsPipelineState and
// CreateComputePipelineState hand their arguments to. Each returns the
// HRESULT D3D12 would: E_INVALIDARG for a description D3D12 rejects (with the
// reason on stderr), E_NOTIMPL for valid features this layer lacks
// (tessellation, geometry shaders, stream output, points, conservative
// rasterisation, instance step rates other than 1),
// S_FALSE when `out` is null and the description is valid.
#pragma once
#include <d3d12.h>

namespace platform {
namespace d3d12 {
class Device;
}

HRESULT CreateRootSignatureObject(d3d12::Device* device, const void* blob, SIZE_T size, REFIID riid, void** out);
HRESULT CreatePipelineStateObject(d3d12::Device* device, const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid,
                                  void** out);
HRESULT CreatePipelineStateObject(d3d12::Device* device, const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, REFIID riid,
                                  void** out);

} // namespace platform
