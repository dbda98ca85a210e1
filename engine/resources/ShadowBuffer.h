// A D16 depth target with the viewport and scissor of the shadow passes
// drawn into it.
#pragma once

#include <d3d12.h>

#include <cstdint>
#include <string>

#include "engine/resources/DepthBuffer.h"

class GraphicsRecorder;

class ShadowBuffer : public DepthBuffer {
public:
    ShadowBuffer() = default;

    void Create(const std::wstring& name, uint32_t width, uint32_t height);

    void BeginShadowPass(GraphicsRecorder& recorder);
    void EndShadowPass(GraphicsRecorder& recorder);

    const D3D12_VIEWPORT& GetViewport() const { return m_Viewport; }
    const D3D12_RECT& GetScissor() const { return m_Scissor; }

protected:
    D3D12_VIEWPORT m_Viewport = {};
    D3D12_RECT m_Scissor = {};
};
