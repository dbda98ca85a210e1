#include "engine/resources/ShadowBuffer.h"

#include "engine/graphics/CommandRecorder.h"

namespace {

// The scissor keeps a 1-texel border on the left and top and, right and
// bottom being exclusive, a 2-texel border on the right and bottom.
constexpr LONG kLeadingBorder = 1;
constexpr LONG kTrailingBorder = 2;

} // namespace

void ShadowBuffer::Create(const std::wstring& name, uint32_t width, uint32_t height)
{
    DepthBuffer::Create(name, width, height, DXGI_FORMAT_D16_UNORM);

    m_Viewport.TopLeftX = 0.0f;
    m_Viewport.TopLeftY = 0.0f;
    m_Viewport.Width = static_cast<float>(width);
    m_Viewport.Height = static_cast<float>(height);
    m_Viewport.MinDepth = 0.0f;
    m_Viewport.MaxDepth = 1.0f;

    m_Scissor.left = kLeadingBorder;
    m_Scissor.top = kLeadingBorder;
    m_Scissor.right = static_cast<LONG>(width) - kTrailingBorder;
    m_Scissor.bottom = static_cast<LONG>(height) - kTrailingBorder;
}

void ShadowBuffer::BeginShadowPass(GraphicsRecorder& recorder)
{
    recorder.Transition(*this, D3D12_RESOURCE_STATE_DEPTH_WRITE, true);
    recorder.ClearDepth(GetDsv(), m_ClearDepth, m_ClearStencil);
    recorder.SetRenderTargets(0, nullptr, GetDsv());
    recorder.SetViewportAndScissor(m_Viewport, m_Scissor);
}

void ShadowBuffer::EndShadowPass(GraphicsRecorder& recorder)
{
    recorder.Transition(*this, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}
