// Every piece of GPU work is recorded through a CommandRecorder: one command
// list and its allocator, cached bindings, a batch of pending barriers, two
// transient descriptor heaps and two linear allocators. Recorders are pooled
// per list type; Begin takes one, Finish submits it and hands everything it
// used back against the fence value of the submission.
#pragma once

#include <d3d12.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "engine/graphics/LinearAllocator.h"
#include "engine/graphics/TransientDescriptorHeap.h"
#include "engine/resources/GpuResource.h"

class GraphicsRecorder;
class ComputeRecorder;
class ShaderRootSignature;
class GraphicsPipeline;
class ComputePipeline;
class ColorBuffer;
class DepthBuffer;
class GpuBuffer;

// Copies n 16-byte blocks with cache-bypassing stores; dest is 16-byte aligned.
void StreamingCopy(void* dest, const void* source, size_t blockCount);
// Writes the 16-byte value n times with cache-bypassing stores; dest is 16-byte aligned.
void StreamingFill(void* dest, const void* value16, size_t blockCount);
// Copies exactly byteCount bytes: whole blocks streamed, the tail copied
// plainly, so the source is never read past its end.
void StreamingCopyBytes(void* dest, const void* source, size_t byteCount);

class CommandRecorder {
    friend class RecorderPool;

public:
    static constexpr uint32_t kMaxPendingBarriers = 16;

    ~CommandRecorder();
    CommandRecorder(const CommandRecorder&) = delete;
    CommandRecorder& operator=(const CommandRecorder&) = delete;

    static CommandRecorder& Begin(const std::wstring& name = L"");
    // Releases the linear-allocator pages, the shader-visible heaps and every recorder.
    static void DestroyAll();

    uint64_t Finish(bool waitForCompletion = false);
    uint64_t Flush(bool waitForCompletion = false);

    // The same object seen through the graphics or the compute operations.
    GraphicsRecorder& GetGraphicsRecorder();
    ComputeRecorder& GetComputeRecorder();

    void Transition(GpuResource& resource, D3D12_RESOURCE_STATES newState, bool flushImmediate = false);
    void InsertUavBarrier(GpuResource& resource, bool flushImmediate = false);
    void FlushBarriers();

    void CopyBufferRange(GpuResource& dest, uint64_t destOffset, GpuResource& source, uint64_t sourceOffset,
                         uint64_t byteCount);
    void CopySubresource(GpuResource& dest, UINT destIndex, GpuResource& source, UINT sourceIndex);
    void FillBuffer(GpuResource& dest, uint64_t destOffset, uint32_t value, uint64_t byteCount);
    void WriteBuffer(GpuResource& dest, uint64_t destOffset, const void* data, uint64_t byteCount);

    static void UploadBuffer(GpuResource& dest, const void* data, size_t byteCount, size_t destOffset = 0);
    // False when the copy could not be recorded; the texture is still
    // transitioned and the recorder submitted.
    static bool UploadTexture(GpuResource& dest, UINT subresourceCount, const D3D12_SUBRESOURCE_DATA* data);
    static void CopyTextureSlice(GpuResource& textureArray, UINT sliceIndex, GpuResource& source);

    // Records the transient heap now current for a heap type; rebinds when it changed.
    void SetDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE heapType, ID3D12DescriptorHeap* heap);
    void BindDescriptorHeaps();

    LinearAllocation AllocateUploadMemory(uint64_t size, uint64_t alignment = 256)
    {
        return m_CpuLinearAllocator.Allocate(size, alignment);
    }

    ID3D12GraphicsCommandList* GetCommandList() const { return m_CommandList; }
    D3D12_COMMAND_LIST_TYPE GetType() const { return m_Type; }
    const std::wstring& GetName() const { return m_Name; }
    uint32_t PendingBarrierCount() const { return m_NumBarriersToFlush; }
    TransientDescriptorHeap& ViewHeap() { return m_ViewHeap; }
    TransientDescriptorHeap& SamplerHeap() { return m_SamplerHeap; }

protected:
    explicit CommandRecorder(D3D12_COMMAND_LIST_TYPE type);

    static CommandRecorder& BeginOfType(D3D12_COMMAND_LIST_TYPE type, const std::wstring& name);
    void ClearCachedBindings();
    void AppendBarrier(const D3D12_RESOURCE_BARRIER& barrier, bool flushImmediate);
    void CommitGraphicsTables();
    void CommitComputeTables();

    ID3D12GraphicsCommandList* m_CommandList = nullptr;
    ID3D12CommandAllocator* m_CurrentAllocator = nullptr;

    ID3D12RootSignature* m_CurGraphicsRootSignature = nullptr;
    ID3D12PipelineState* m_CurGraphicsPipelineState = nullptr;
    ID3D12RootSignature* m_CurComputeRootSignature = nullptr;
    ID3D12PipelineState* m_CurComputePipelineState = nullptr;

    TransientDescriptorHeap m_ViewHeap;
    TransientDescriptorHeap m_SamplerHeap;

    D3D12_RESOURCE_BARRIER m_ResourceBarrierBuffer[kMaxPendingBarriers] = {};
    uint32_t m_NumBarriersToFlush = 0;

    ID3D12DescriptorHeap* m_CurrentDescriptorHeaps[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES] = {};

    LinearAllocator m_CpuLinearAllocator;
    LinearAllocator m_GpuLinearAllocator;

    std::wstring m_Name;
    D3D12_COMMAND_LIST_TYPE m_Type;
};

// The tables a root signature holds, as its finaliser records them.
struct RootTableLayout {
    uint32_t descriptorTableBitmap = 0;
    uint32_t samplerTableBitmap = 0;
    const uint32_t* descriptorCounts = nullptr; // StagedDescriptorTables::kMaxTables entries
};

class GraphicsRecorder : public CommandRecorder {
public:
    static GraphicsRecorder& Begin(const std::wstring& name = L"")
    {
        return CommandRecorder::Begin(name).GetGraphicsRecorder();
    }

    void SetRootSignature(const ShaderRootSignature& rootSignature);
    void SetRootSignature(ID3D12RootSignature* rootSignature, const RootTableLayout& layout);
    void SetPipelineState(const GraphicsPipeline& pipeline);
    void SetPipelineState(ID3D12PipelineState* pipelineState);
    void SetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology);
    void SetVertexBuffer(UINT slot, const D3D12_VERTEX_BUFFER_VIEW& view);
    void SetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW& view);
    void SetConstantBuffer(UINT rootIndex, const void* data, size_t byteSize);
    void SetRootConstants(UINT rootIndex, UINT valueCount, const void* values);
    void StageDescriptors(UINT rootIndex, UINT offset, UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* handles);
    void SetDynamicVertexBuffer(UINT slot, size_t vertexCount, size_t vertexStride, const void* data);
    void SetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* renderTargets);
    void SetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* renderTargets,
                          D3D12_CPU_DESCRIPTOR_HANDLE depthStencil);
    void SetViewport(float x, float y, float width, float height, float minDepth = 0.0f, float maxDepth = 1.0f);
    void SetScissor(const D3D12_RECT& rect);
    void SetViewportAndScissor(UINT x, UINT y, UINT width, UINT height);
    void SetViewportAndScissor(const D3D12_VIEWPORT& viewport, const D3D12_RECT& rect);
    // Whole view, to the buffer's clear colour.
    void ClearColor(ColorBuffer& target);
    void ClearColor(D3D12_CPU_DESCRIPTOR_HANDLE renderTarget, const float color[4]);
    // Depth only, of the writable view, to the buffer's clear depth.
    void ClearDepth(DepthBuffer& target);
    void ClearDepth(D3D12_CPU_DESCRIPTOR_HANDLE depthStencil, float depth, uint8_t stencil);
    void Draw(UINT vertexCount, UINT firstVertex = 0);
    void DrawInstanced(UINT vertexCount, UINT instanceCount, UINT firstVertex = 0, UINT firstInstance = 0);
    void DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT firstIndex, INT baseVertex,
                              UINT firstInstance);
};

class ComputeRecorder : public CommandRecorder {
public:
    static ComputeRecorder& Begin(const std::wstring& name = L"", bool async = false);

    void SetRootSignature(const ShaderRootSignature& rootSignature);
    void SetRootSignature(ID3D12RootSignature* rootSignature, const RootTableLayout& layout);
    void SetPipelineState(const ComputePipeline& pipeline);
    void SetPipelineState(ID3D12PipelineState* pipelineState);
    void SetConstantBuffer(UINT rootIndex, const void* data, size_t byteSize);
    void SetRootConstants(UINT rootIndex, UINT valueCount, const void* values);
    void StageDescriptors(UINT rootIndex, UINT offset, UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* handles);
    // Clears the buffer's whole unordered-access view to zero.
    void ClearUav(GpuBuffer& buffer);
    void ClearUav(GpuResource& buffer, D3D12_CPU_DESCRIPTOR_HANDLE uav);
    void Dispatch(UINT groupCountX = 1, UINT groupCountY = 1, UINT groupCountZ = 1);
    void Dispatch2D(UINT threadCountX, UINT threadCountY, UINT groupSizeX, UINT groupSizeY);
    void ExecuteIndirect(ID3D12CommandSignature* commandSignature, GpuResource& argumentBuffer,
                         uint64_t argumentOffset = 0);
};

inline GraphicsRecorder& CommandRecorder::GetGraphicsRecorder() { return static_cast<GraphicsRecorder&>(*this); }
inline ComputeRecorder& CommandRecorder::GetComputeRecorder() { return static_cast<ComputeRecorder&>(*this); }

class RecorderPool {
public:
    static CommandRecorder* Allocate(D3D12_COMMAND_LIST_TYPE type);
    static void Free(CommandRecorder* recorder);
    static void DestroyAll();

    static size_t RecorderCount(D3D12_COMMAND_LIST_TYPE type);

private:
    static constexpr int kListTypes = 4;

    static std::vector<CommandRecorder*> sm_RecorderPool[kListTypes];
    static std::deque<CommandRecorder*> sm_AvailableRecorders[kListTypes];
    static std::mutex sm_RecorderAllocationMutex;
};
