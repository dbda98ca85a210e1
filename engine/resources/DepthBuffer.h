// Depth targets: a writable and three read-only depth-stencil views, and
// shader-resource views of the depth plane and, where there is one, the
// stencil plane.
#pragma once

#include <d3d12.h>

#include <cstdint>
#include <string>

#include "engine/graphics/DescriptorHandle.h"
#include "engine/resources/PixelBuffer.h"

// Depth target whose views are rebuilt by each Create. The getters return handles that stay the
// same across re-creation unless the descriptor heaps change generation.
class DepthBuffer : public PixelBuffer {
public:
    explicit DepthBuffer(float clearDepth = 0.0f, uint8_t clearStencil = 0)
        : m_ClearDepth(clearDepth), m_ClearStencil(clearStencil)
    {
    }

    void Create(const std::wstring& name, uint32_t width, uint32_t height, DXGI_FORMAT format);

    D3D12_CPU_DESCRIPTOR_HANDLE GetDsv() const { return m_DSV[0]; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDsvDepthReadOnly() const { return m_DSV[1]; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDsvStencilReadOnly() const { return m_DSV[2]; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDsvReadOnly() const { return m_DSV[3]; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDepthSrv() const { return m_DepthSRV; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetStencilSrv() const { return m_StencilSRV; }
    float GetClearDepth() const { return m_ClearDepth; }
    uint8_t GetClearStencil() const { return m_ClearStencil; }

protected:
    void CreateViews(DXGI_FORMAT format);

    // Used as the optimised clear value when the texture is made; the default clear depth is 0.
    float m_ClearDepth;
    uint8_t m_ClearStencil;
    // Index 0 is writable, 1 is depth read-only, 2 is stencil read-only and 3 is both read-only;
    // for depth-only formats, 2 and 3 equal 0 and 1.
    D3D12_CPU_DESCRIPTOR_HANDLE m_DSV[4] = {UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle(), UnsetCpuHandle()};
    D3D12_CPU_DESCRIPTOR_HANDLE m_DepthSRV = UnsetCpuHandle();
    D3D12_CPU_DESCRIPTOR_HANDLE m_StencilSRV = UnsetCpuHandle();
    // Descriptor heap generation the handles came from; a mismatch in CreateViews unsets them all
    // before new ones are taken.
    uint64_t m_HeapGeneration = 0;
};
