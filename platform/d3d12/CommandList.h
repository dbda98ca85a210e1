// ID3D12GraphicsCommandList recorded straight into a Vulkan command buffer.
// Copies, clears, barriers and queries are recorded at once; the binding
// state (render targets, viewports, heaps, root arguments) is kept in plain
// form for draws and dispatches to turn into Vulkan state.
#pragma once
#include "d3d12/DescriptorHeap.h"
#include "d3d12/DescriptorSetWriter.h"
#include "d3d12/DeviceChild.h"

#include <vulkan/vulkan.h>

#include <array>
#include <vector>

namespace platform::d3d12 {

class CommandAllocator;
class PipelineState;
class Resource;

// Sets the length of the color arrays in RenderTargetState and RenderingKey, so no more than this
// many color targets are held at once.
constexpr uint32_t kMaxRenderTargets = D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT; // 8

// Render-target bindings as descriptors. Both arrays keep their fixed size: count says how many
// colors slots are bound, and hasDepth says whether depth is.
struct RenderTargetState {
    uint32_t count = 0;
    std::array<Descriptor, kMaxRenderTargets> colors{};
    bool hasDepth = false;
    Descriptor depth{};
};

// Root signature and root argument values for one bind point. The list keeps one for graphics and
// one for compute. arguments is indexed by root parameter index below kMaxRootParameters. dirty
// starts true, so a new state counts as not yet bound.
struct RootState {
    ID3D12RootSignature* signature = nullptr;
    std::array<RootArgument, kMaxRootParameters> arguments{};
    bool dirty = true;
};

// The attachments of the open rendering instance.
struct RenderingKey {
    uint32_t count = 0;
    std::array<VkImageView, kMaxRenderTargets> colors{};
    VkImageView depth = VK_NULL_HANDLE;
    // The defaulted comparison checks count, depth and all kMaxRenderTargets colors entries,
    // including those past count. Two keys with the same bound views match only if their unused
    // slots are equal too, such as both VK_NULL_HANDLE from value-initialization.
    bool operator==(const RenderingKey&) const = default;
};

// Built only through Create, because the constructor is private.
class CommandList final : public DeviceChild<ID3D12GraphicsCommandList, ID3D12Object, ID3D12DeviceChild,
                                             ID3D12CommandList> {
public:
    // Takes the same allocator and optional initial pipeline that Reset takes.
    static HRESULT Create(Device* device, D3D12_COMMAND_LIST_TYPE type, CommandAllocator* allocator,
                          ID3D12PipelineState* initial, CommandList** out);
    ~CommandList() override;

    // Also true for a list that has never started recording, since m_recording starts false.
    // CommandQueue::ExecuteCommandLists submits only lists for which this is true.
    bool IsClosed() const { return !m_recording; }
    // The handle CommandQueue::ExecuteCommandLists hands to the scheduler for a closed list.
    VkCommandBuffer Buffer() const { return m_buffer; }

    // ID3D12CommandList
    D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() override { return m_type; }

    // ID3D12GraphicsCommandList
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial) override;
    void STDMETHODCALLTYPE ClearState(ID3D12PipelineState* pipeline) override;
    void STDMETHODCALLTYPE DrawInstanced(UINT, UINT, UINT, UINT) override;
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT, UINT, UINT, INT, UINT) override;
    void STDMETHODCALLTYPE Dispatch(UINT, UINT, UINT) override;
    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* dst, UINT64 dstOffset, ID3D12Resource* src,
                                            UINT64 srcOffset, UINT64 bytes) override;
    void STDMETHODCALLTYPE CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dst, UINT dstX, UINT dstY, UINT dstZ,
                                             const D3D12_TEXTURE_COPY_LOCATION* src, const D3D12_BOX* box) override;
    void STDMETHODCALLTYPE CopyResource(ID3D12Resource* dst, ID3D12Resource* src) override;
    void STDMETHODCALLTYPE CopyTiles(ID3D12Resource*, const D3D12_TILED_RESOURCE_COORDINATE*,
                                     const D3D12_TILE_REGION_SIZE*, ID3D12Resource*, UINT64,
                                     D3D12_TILE_COPY_FLAGS) override {}
    void STDMETHODCALLTYPE ResolveSubresource(ID3D12Resource*, UINT, ID3D12Resource*, UINT, DXGI_FORMAT) override;
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) override;
    void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) override;
    void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D12_RECT* rects) override;
    void STDMETHODCALLTYPE OMSetBlendFactor(const FLOAT factor[4]) override;
    void STDMETHODCALLTYPE OMSetStencilRef(UINT ref) override;
    void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState* pipeline) override;
    void STDMETHODCALLTYPE ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override;
    void STDMETHODCALLTYPE ExecuteBundle(ID3D12GraphicsCommandList*) override {}
    void STDMETHODCALLTYPE SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) override;
    void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature* signature) override;
    void STDMETHODCALLTYPE SetGraphicsRootSignature(ID3D12RootSignature* signature) override;
    void STDMETHODCALLTYPE SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) override;
    void STDMETHODCALLTYPE SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) override;
    void STDMETHODCALLTYPE SetComputeRoot32BitConstant(UINT index, UINT data, UINT offset) override;
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstant(UINT index, UINT data, UINT offset) override;
    void STDMETHODCALLTYPE SetComputeRoot32BitConstants(UINT index, UINT count, const void* data,
                                                        UINT offset) override;
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstants(UINT index, UINT count, const void* data,
                                                         UINT offset) override;
    void STDMETHODCALLTYPE SetComputeRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetGraphicsRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetComputeRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetGraphicsRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetComputeRootUnorderedAccessView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE SetGraphicsRootUnorderedAccessView(UINT index,
                                                              D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void STDMETHODCALLTYPE IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view) override;
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT start, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views) override;
    void STDMETHODCALLTYPE SOSetTargets(UINT, UINT, const D3D12_STREAM_OUTPUT_BUFFER_VIEW*) override {}
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* colors,
                                              BOOL singleRange, const D3D12_CPU_DESCRIPTOR_HANDLE* depth) override;
    void STDMETHODCALLTYPE ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE view, D3D12_CLEAR_FLAGS flags,
                                                 FLOAT depth, UINT8 stencil, UINT numRects,
                                                 const D3D12_RECT* rects) override;
    void STDMETHODCALLTYPE ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE view, const FLOAT color[4],
                                                 UINT numRects, const D3D12_RECT* rects) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE gpu,
                                                        D3D12_CPU_DESCRIPTOR_HANDLE cpu, ID3D12Resource* resource,
                                                        const UINT values[4], UINT numRects,
                                                        const D3D12_RECT* rects) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(D3D12_GPU_DESCRIPTOR_HANDLE gpu,
                                                         D3D12_CPU_DESCRIPTOR_HANDLE cpu, ID3D12Resource* resource,
                                                         const FLOAT values[4], UINT numRects,
                                                         const D3D12_RECT* rects) override;
    void STDMETHODCALLTYPE DiscardResource(ID3D12Resource*, const D3D12_DISCARD_REGION*) override {}
    void STDMETHODCALLTYPE BeginQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index) override;
    void STDMETHODCALLTYPE EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index) override;
    void STDMETHODCALLTYPE ResolveQueryData(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT start, UINT count,
                                            ID3D12Resource* dst, UINT64 dstOffset) override;
    void STDMETHODCALLTYPE SetPredication(ID3D12Resource*, UINT64, D3D12_PREDICATION_OP) override {}
    void STDMETHODCALLTYPE SetMarker(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    void STDMETHODCALLTYPE ExecuteIndirect(ID3D12CommandSignature*, UINT, ID3D12Resource*, UINT64, ID3D12Resource*,
                                           UINT64) override;

    // Recorded state, read by draws and dispatches.
    const RenderTargetState& RenderTargets() const { return m_renderTargets; }
    // Views of the vectors filled by RSSetViewports and RSSetScissorRects; their sizes follow the
    // counts given there.
    const std::vector<VkViewport>& Viewports() const { return m_viewports; }
    const std::vector<VkRect2D>& Scissors() const { return m_scissors; }

private:
    explicit CommandList(Device* device);
    HRESULT Begin(CommandAllocator* allocator, ID3D12PipelineState* initial);
    void ResetState();
    void FullBarrier(VkPipelineStageFlags2 dstStages, VkAccessFlags2 dstAccess);
    void ClearAttachments(const Descriptor& view, const VkRenderingAttachmentInfo* color,
                          const VkRenderingAttachmentInfo* depth, const VkRenderingAttachmentInfo* stencil,
                          const VkClearAttachment& clear, UINT numRects, const D3D12_RECT* rects);
    void FillBufferView(const Descriptor& view, Resource& r, uint32_t value, UINT numRects, const D3D12_RECT* rects);
    void ClearImageRects(const Descriptor& view, Resource& r, const UINT values[4], UINT numRects,
                         const D3D12_RECT* rects);
    void CopyImageThroughBuffer(Resource& src, Resource& dst, const VkImageCopy& copy);
    // The SetCompute* and SetGraphics* root calls share these helpers and choose the state by
    // passing m_computeRoot or m_graphicsRoot.
    void SetRootTable(RootState& state, UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base);
    void SetRootAddress(RootState& state, UINT index, D3D12_GPU_VIRTUAL_ADDRESS address);
    void SetRootConstants(RootState& state, UINT index, UINT count, const void* data, UINT offset);
    void Keep(IUnknown* object);
    void ReleaseKept();

    // Draws and dispatches.
    bool PrepareGraphics();
    bool PrepareCompute();
    bool BindDescriptors(RootState& root, PipelineState& pipeline, VkPipelineBindPoint point);
    void CopyStaged(bool back);
    void FinishWork();
    void BeginRendering(const PipelineState& pipeline);
    void EndRendering();
    void SetDynamicState(const PipelineState& pipeline);
    void BindVertexBuffers(const PipelineState& pipeline, UINT startInstance);
    bool BindIndexBuffer();

    // Returned unchanged by GetType.
    D3D12_COMMAND_LIST_TYPE m_type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    CommandAllocator* m_allocator = nullptr; // referenced while recording
    VkCommandBuffer m_buffer = VK_NULL_HANDLE;
    // IsClosed returns its negation, so a constructed list reads as closed until recording begins.
    bool m_recording = false;

    ID3D12PipelineState* m_pipeline = nullptr;
    // Stays UNDEFINED until IASetPrimitiveTopology sets it.
    D3D12_PRIMITIVE_TOPOLOGY m_topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    RenderTargetState m_renderTargets;
    std::vector<VkViewport> m_viewports;
    std::vector<VkRect2D> m_scissors;
    // Four zero floats until OMSetBlendFactor sets them.
    std::array<float, 4> m_blendFactor{};
    uint32_t m_stencilRef = 0;
    // Both slots start null until SetDescriptorHeaps fills them.
    std::array<DescriptorHeap*, 2> m_heaps{}; // CBV/SRV/UAV, sampler
    // Kept apart so compute root calls never change graphics arguments or the graphics signature,
    // and graphics calls never change compute ones.
    RootState m_graphicsRoot;
    RootState m_computeRoot;
    D3D12_INDEX_BUFFER_VIEW m_indexBuffer{};
    // One view per D3D12 input slot; IASetVertexBuffers takes a start slot and a count into this
    // array.
    std::array<D3D12_VERTEX_BUFFER_VIEW, D3D12_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> m_vertexBuffers{};

    // What has been recorded into the Vulkan command buffer.
    std::vector<IUnknown*> m_kept; // pipelines and root signatures, referenced until the next Reset
    DescriptorSetWriter m_writer;
    std::vector<VkDescriptorSet> m_sets;
    std::vector<uint32_t> m_dynamicOffsets;
    std::vector<StagedRange> m_staged;
    // When true, a rendering instance is open in m_buffer and m_renderingKey holds its
    // attachments.
    bool m_rendering = false;
    RenderingKey m_renderingKey;
    // Held as this code's PipelineState type, unlike m_pipeline, which holds the D3D12 interface
    // pointer.
    PipelineState* m_boundGraphics = nullptr;
    PipelineState* m_boundCompute = nullptr;
    // These flags start true, so the first draw after construction finds dynamic state, vertex
    // buffers and index buffer all marked for binding.
    bool m_dynamicDirty = true;
    bool m_vertexBuffersDirty = true;
    // Starts at 0; it has the same type as the startInstance argument of BindVertexBuffers.
    UINT m_vertexStartInstance = 0;
    bool m_indexBufferDirty = true;
};

// An unchecked downcast, correct only for lists created as CommandList; a null pointer stays null,
// which ExecuteCommandLists relies on when it tests the result.
inline CommandList* ToCommandList(ID3D12CommandList* list) { return static_cast<CommandList*>(list); }

} // namespace platform::d3d12
