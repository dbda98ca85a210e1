// ID3D12PipelineState over one VkPipeline, built from our SPIR-V shaders, the
// root signature's binding plan (RootSignature.h) and dynamic rendering (no
// render passes).
//
// What the command list must do when it records a draw with a graphics
// pipeline (the state D3D12 sets on the list is dynamic state here):
// - Viewports are flipped: D3D12 {x, y, w, h} becomes VkViewport
//   {x, y + h, w, -h} (negative height, core since Vulkan 1.1, from
//   VK_KHR_maintenance1), set with vkCmdSetViewportWithCount. The picture in
//   the render target is then D3D12's, window-space y down, and so is the
//   winding Vulkan sees: FrontCounterClockwise maps straight onto
//   VK_FRONT_FACE_COUNTER_CLOCKWISE and a clockwise front face onto
//   VK_FRONT_FACE_CLOCKWISE. Do not flip the winding anywhere else.
// - Scissors: vkCmdSetScissorWithCount, one per viewport.
// - vkCmdSetPrimitiveTopology with the list's IASetPrimitiveTopology, which
//   must belong to TopologyType(); vkCmdSetPrimitiveRestartEnable true only
//   for a strip topology when StripCutValue() is not DISABLED.
// - Vertex buffers with vkCmdBindVertexBuffers2 and the views' strides:
//   Vulkan binding n is D3D12 input slot n (VertexSlotMask() has the slots
//   the pipeline reads; with none, strides are not dynamic state and no
//   vertex buffer needs binding).
// - vkCmdSetBlendConstants (OMSetBlendFactor) and vkCmdSetStencilReference.
// - vkCmdBeginRendering with RenderTargetCount() colour attachments in the
//   formats RenderTargetFormat(i) gives, a null image view in UNKNOWN slots,
//   and the DepthStencilFormat() attachment (stencil too when it has one).
// Descriptors, graphics and compute alike: for each set below SetLayouts()
// size, a set of that layout whose bindings are Plan().bindings of that set,
// each element written from its BindingSource (RootSignature.h); bindings
// with immutable samplers are not written.
#pragma once
#include "d3d12/DeviceChild.h"
#include "d3d12/RootSignature.h"

#include <vulkan/vulkan.h>

#include <vector>

namespace platform::d3d12 {

// A module of the shader build, without the HLSL-only decorations it keeps
// for reflection (Vulkan would need an extension for them).
VkResult CreateShaderModule(Device* device, const std::vector<uint32_t>& words, VkShaderModule& module);

class PipelineState final
    : public DeviceChild<ID3D12PipelineState, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable> {
public:
    // E_INVALIDARG (reason in `error`) for what D3D12 rejects, E_NOTIMPL for
    // what this layer does not offer.
    static HRESULT CreateGraphics(Device* device, const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc,
                                  PipelineState** out, std::string& error);
    static HRESULT CreateCompute(Device* device, const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc, PipelineState** out,
                                 std::string& error);
    ~PipelineState() override;

    HRESULT STDMETHODCALLTYPE GetCachedBlob(ID3DBlob** blob) override;

    bool IsCompute() const { return m_bindPoint == VK_PIPELINE_BIND_POINT_COMPUTE; }
    VkPipelineBindPoint BindPoint() const { return m_bindPoint; }
    VkPipeline Pipeline() const { return m_pipeline; }
    VkPipelineLayout Layout() const { return m_layout; }
    const std::vector<VkDescriptorSetLayout>& SetLayouts() const { return m_setLayouts; }
    const BindingPlan& Plan() const { return m_plan; }
    RootSignature* Signature() const { return m_signature; }

    // Graphics only.
    D3D12_PRIMITIVE_TOPOLOGY_TYPE TopologyType() const { return m_topologyType; }
    D3D12_INDEX_BUFFER_STRIP_CUT_VALUE StripCutValue() const { return m_stripCut; }
    uint32_t VertexSlotMask() const { return m_vertexSlots; }
    // Slots of per-instance data (a subset of VertexSlotMask).
    uint32_t InstanceSlotMask() const { return m_instanceSlots; }
    uint32_t RenderTargetCount() const { return m_renderTargetCount; }
    DXGI_FORMAT RenderTargetFormat(uint32_t i) const { return m_renderTargetFormats[i]; }
    DXGI_FORMAT DepthStencilFormat() const { return m_depthStencilFormat; }
    uint32_t SampleCount() const { return m_sampleCount; }

private:
    explicit PipelineState(Device* device) : DeviceChild(device) {}
    void OnNameChanged() override;
    HRESULT CreateLayout(RootSignature* signature, std::string& error);

    VkPipelineBindPoint m_bindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    VkPipeline m_pipeline = VK_NULL_HANDLE;
    VkPipelineLayout m_layout = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayout> m_setLayouts;
    BindingPlan m_plan;
    RootSignature* m_signature = nullptr; // referenced: its static samplers live in our set layouts

    D3D12_PRIMITIVE_TOPOLOGY_TYPE m_topologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
    D3D12_INDEX_BUFFER_STRIP_CUT_VALUE m_stripCut = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    uint32_t m_vertexSlots = 0;
    uint32_t m_instanceSlots = 0;
    uint32_t m_renderTargetCount = 0;
    DXGI_FORMAT m_renderTargetFormats[D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    DXGI_FORMAT m_depthStencilFormat = DXGI_FORMAT_UNKNOWN;
    uint32_t m_sampleCount = 1;
};

inline PipelineState* ToPipelineState(ID3D12PipelineState* pipeline) { return static_cast<PipelineState*>(pipeline); }

} // namespace platform::d3d12
