// A recording Direct3D 12 device for CPU tests of the descriptor heaps, the
// linear allocator and the command recorders: objects remember what was
// asked of them, descriptor copies are simulated in a map from CPU handle to
// the handle whose view it holds, and the test decides when the "GPU"
// reaches a fence value.
#pragma once

#include <d3d12.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <dxguids/dxguids.h>

#include "D3D12Stubs.h"

namespace gfxfake {

inline int LiveObjects = 0;

// Reference counting and debug names for every fake.
template <class Stub>
class Counted : public Stub {
public:
    Counted() { ++LiveObjects; }
    virtual ~Counted() { --LiveObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_RefCount; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) override
    {
        m_Name = name;
        return S_OK;
    }

    ULONG m_RefCount = 1;
    std::wstring m_Name;
};

class Fence : public Counted<StubFence> {
public:
    explicit Fence(UINT64 value) : m_Completed(value) {}
    UINT64 STDMETHODCALLTYPE GetCompletedValue() override { return m_Completed; }
    HRESULT STDMETHODCALLTYPE Signal(UINT64 value) override
    {
        m_Completed = value;
        return S_OK;
    }
    // A CPU wait lets the GPU finish everything submitted so far.
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 value, HANDLE event) override
    {
        if (value <= m_Submitted)
            m_Completed = std::max(m_Completed, value);
        if (value <= m_Completed)
            SetEvent(event);
        return S_OK;
    }
    UINT64 m_Completed;
    UINT64 m_Submitted = 0;
};

class CommandQueue : public Counted<StubCommandQueue> {
public:
    explicit CommandQueue(D3D12_COMMAND_LIST_TYPE type) : m_Type(type) {}
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override
    {
        m_Executed.insert(m_Executed.end(), lists, lists + count);
    }
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* fence, UINT64 value) override
    {
        m_Signals.push_back(value);
        static_cast<Fence*>(fence)->m_Submitted = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence*, UINT64) override { return S_OK; }

    D3D12_COMMAND_LIST_TYPE m_Type;
    std::vector<ID3D12CommandList*> m_Executed;
    std::vector<UINT64> m_Signals;
};

class CommandAllocator : public Counted<StubCommandAllocator> {
public:
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
};

class DescriptorHeap : public Counted<StubDescriptorHeap> {
public:
    DescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC& desc, SIZE_T cpuStart, UINT64 gpuStart)
        : m_Desc(desc), m_CpuStart(cpuStart), m_GpuStart(gpuStart)
    {
    }
    D3D12_DESCRIPTOR_HEAP_DESC STDMETHODCALLTYPE GetDesc() override { return m_Desc; }
    D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetCPUDescriptorHandleForHeapStart() override
    {
        return {m_CpuStart};
    }
    D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetGPUDescriptorHandleForHeapStart() override
    {
        return {m_Desc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE ? m_GpuStart : 0};
    }
    D3D12_DESCRIPTOR_HEAP_DESC m_Desc;
    SIZE_T m_CpuStart;
    UINT64 m_GpuStart;
};

// A resource backed by CPU memory when it is a buffer.
class Resource : public Counted<StubResource> {
public:
    Resource(const D3D12_RESOURCE_DESC& desc, const D3D12_HEAP_PROPERTIES& heap, D3D12_RESOURCE_STATES state,
             UINT64 gpuAddress)
        : m_Desc(desc), m_Heap(heap), m_InitialState(state), m_GpuAddress(gpuAddress)
    {
        if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
            m_Memory.assign(desc.Width, 0xCD);
    }
    D3D12_RESOURCE_DESC STDMETHODCALLTYPE GetDesc() override { return m_Desc; }
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() override { return m_GpuAddress; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void** device) override
    {
        if (m_Device == nullptr)
            return E_FAIL;
        m_Device->AddRef();
        *device = m_Device;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Map(UINT, const D3D12_RANGE*, void** data) override
    {
        if (m_Heap.Type == D3D12_HEAP_TYPE_DEFAULT || m_Memory.empty())
            return E_FAIL;
        ++m_MapCount;
        *data = m_Memory.data();
        return S_OK;
    }
    void STDMETHODCALLTYPE Unmap(UINT, const D3D12_RANGE*) override { --m_MapCount; }

    D3D12_RESOURCE_DESC m_Desc;
    D3D12_HEAP_PROPERTIES m_Heap;
    D3D12_RESOURCE_STATES m_InitialState;
    UINT64 m_GpuAddress;
    std::vector<uint8_t> m_Memory;
    int m_MapCount = 0;
    ID3D12Device* m_Device = nullptr; // not owned
};

// One recorded command of a command list.
struct Command {
    std::string name;
    std::vector<uint64_t> args;
};

class CommandList : public Counted<StubGraphicsCommandList> {
public:
    explicit CommandList(D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator)
        : m_Type(type), m_Allocator(allocator)
    {
    }

    HRESULT STDMETHODCALLTYPE Close() override
    {
        Log("Close");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState*) override
    {
        m_Allocator = allocator;
        Log("Reset");
        return S_OK;
    }
    D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() override { return m_Type; }

    void STDMETHODCALLTYPE DrawInstanced(UINT vertices, UINT instances, UINT firstVertex, UINT firstInstance) override
    {
        Log("DrawInstanced", {vertices, instances, firstVertex, firstInstance});
    }
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT indices, UINT instances, UINT firstIndex, INT baseVertex,
                                                UINT firstInstance) override
    {
        Log("DrawIndexedInstanced",
            {indices, instances, firstIndex, static_cast<uint64_t>(baseVertex), firstInstance});
    }
    void STDMETHODCALLTYPE Dispatch(UINT x, UINT y, UINT z) override { Log("Dispatch", {x, y, z}); }
    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* dest, UINT64 destOffset, ID3D12Resource* source,
                                            UINT64 sourceOffset, UINT64 bytes) override
    {
        Log("CopyBufferRegion", {Address(dest), destOffset, Address(source), sourceOffset, bytes});
    }
    void STDMETHODCALLTYPE CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dest, UINT, UINT, UINT,
                                             const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX*) override
    {
        Log("CopyTextureRegion",
            {Address(dest->pResource), dest->SubresourceIndex, Address(source->pResource), source->SubresourceIndex});
    }
    void STDMETHODCALLTYPE ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override
    {
        Log("ResourceBarrier", {count});
        m_BarrierBatches.emplace_back(barriers, barriers + count);
    }
    void STDMETHODCALLTYPE SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) override
    {
        Log("SetDescriptorHeaps", {count});
        m_HeapBindings.emplace_back(heaps, heaps + count);
    }
    void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature* signature) override
    {
        Log("SetComputeRootSignature", {Address(signature)});
    }
    void STDMETHODCALLTYPE SetGraphicsRootSignature(ID3D12RootSignature* signature) override
    {
        Log("SetGraphicsRootSignature", {Address(signature)});
    }
    void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState* state) override
    {
        Log("SetPipelineState", {Address(state)});
    }
    void STDMETHODCALLTYPE SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE handle) override
    {
        Log("SetComputeRootDescriptorTable", {index, handle.ptr});
    }
    void STDMETHODCALLTYPE SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE handle) override
    {
        Log("SetGraphicsRootDescriptorTable", {index, handle.ptr});
    }
    void STDMETHODCALLTYPE SetGraphicsRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override
    {
        Log("SetGraphicsRootConstantBufferView", {index, address});
    }
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT slot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views) override
    {
        Log("IASetVertexBuffers", {slot, count, views->BufferLocation, views->SizeInBytes, views->StrideInBytes});
    }
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE gpu, D3D12_CPU_DESCRIPTOR_HANDLE cpu,
                                                        ID3D12Resource* resource, const UINT values[4], UINT,
                                                        const D3D12_RECT*) override
    {
        Log("ClearUnorderedAccessViewUint",
            {gpu.ptr, cpu.ptr, Address(resource), values[0], values[1], values[2], values[3]});
    }
    void STDMETHODCALLTYPE ExecuteIndirect(ID3D12CommandSignature* signature, UINT maxCount, ID3D12Resource* arguments,
                                           UINT64 offset, ID3D12Resource*, UINT64) override
    {
        Log("ExecuteIndirect", {Address(signature), maxCount, Address(arguments), offset});
    }

    // Names of the recorded commands, in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Command& command : m_Commands)
            names.push_back(command.name);
        return names;
    }
    std::vector<Command> Find(const std::string& name) const
    {
        std::vector<Command> found;
        for (const Command& command : m_Commands)
            if (command.name == name)
                found.push_back(command);
        return found;
    }

    static uint64_t Address(const void* object) { return reinterpret_cast<uintptr_t>(object); }

    D3D12_COMMAND_LIST_TYPE m_Type;
    ID3D12CommandAllocator* m_Allocator;
    std::vector<Command> m_Commands;
    std::vector<std::vector<D3D12_RESOURCE_BARRIER>> m_BarrierBatches;
    std::vector<std::vector<ID3D12DescriptorHeap*>> m_HeapBindings;

private:
    void Log(const char* name, std::vector<uint64_t> args = {}) { m_Commands.push_back({name, std::move(args)}); }
};

// One CopyDescriptors call as the device received it.
struct DescriptorCopy {
    std::vector<std::pair<SIZE_T, UINT>> destRanges;
    std::vector<std::pair<SIZE_T, UINT>> sourceRanges;
};

class Device : public Counted<StubDevice> {
public:
    static constexpr UINT kIncrements[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES] = {32, 16, 8, 4};

    UINT STDMETHODCALLTYPE GetNodeCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID, void** out) override
    {
        auto* queue = new CommandQueue(desc->Type);
        m_Queues.push_back(queue);
        *out = static_cast<ID3D12CommandQueue*>(queue);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE, REFIID, void** out) override
    {
        auto* allocator = new CommandAllocator();
        m_Allocators.push_back(allocator);
        *out = static_cast<ID3D12CommandAllocator*>(allocator);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                                ID3D12PipelineState*, REFIID, void** out) override
    {
        auto* list = new CommandList(type, allocator);
        m_Lists.push_back(list);
        *out = static_cast<ID3D12GraphicsCommandList*>(list);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64 value, D3D12_FENCE_FLAGS, REFIID, void** out) override
    {
        auto* fence = new Fence(value);
        m_Fences.push_back(fence);
        *out = static_cast<ID3D12Fence*>(fence);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID, void** out) override
    {
        // Heaps lie far apart so a handle tells which heap it is in.
        const SIZE_T index = m_Heaps.size() + 1;
        auto* heap = new DescriptorHeap(*desc, index << 24, (index << 24) + kGpuHandleBase);
        m_Heaps.push_back(heap);
        *out = static_cast<ID3D12DescriptorHeap*>(heap);
        return S_OK;
    }
    UINT STDMETHODCALLTYPE GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) override
    {
        return kIncrements[type];
    }
    void STDMETHODCALLTYPE CopyDescriptors(UINT destCount, const D3D12_CPU_DESCRIPTOR_HANDLE* destStarts,
                                           const UINT* destSizes, UINT sourceCount,
                                           const D3D12_CPU_DESCRIPTOR_HANDLE* sourceStarts, const UINT* sourceSizes,
                                           D3D12_DESCRIPTOR_HEAP_TYPE type) override
    {
        DescriptorCopy copy;
        std::vector<SIZE_T> sources;
        for (UINT i = 0; i < sourceCount; ++i) {
            copy.sourceRanges.push_back({sourceStarts[i].ptr, sourceSizes[i]});
            for (UINT k = 0; k < sourceSizes[i]; ++k)
                sources.push_back(sourceStarts[i].ptr + k * kIncrements[type]);
        }
        size_t next = 0;
        for (UINT i = 0; i < destCount; ++i) {
            copy.destRanges.push_back({destStarts[i].ptr, destSizes[i]});
            for (UINT k = 0; k < destSizes[i] && next < sources.size(); ++k)
                m_Descriptors[destStarts[i].ptr + k * kIncrements[type]] = ViewIn(sources[next++]);
        }
        m_Copies.push_back(copy);
    }
    void STDMETHODCALLTYPE CopyDescriptorsSimple(UINT count, D3D12_CPU_DESCRIPTOR_HANDLE dest,
                                                 D3D12_CPU_DESCRIPTOR_HANDLE source,
                                                 D3D12_DESCRIPTOR_HEAP_TYPE type) override
    {
        for (UINT k = 0; k < count; ++k)
            m_Descriptors[dest.ptr + k * kIncrements[type]] = ViewIn(source.ptr + k * kIncrements[type]);
        ++m_SimpleCopies;
    }
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS,
                                                      const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES state,
                                                      const D3D12_CLEAR_VALUE*, REFIID, void** out) override
    {
        auto* resource = new Resource(*desc, *heap, state, m_NextGpuAddress);
        resource->m_Device = this;
        m_NextGpuAddress += (desc->Width + 0xFFFF) & ~0xFFFFull;
        m_Resources.push_back(resource);
        *out = static_cast<ID3D12Resource*>(resource);
        return S_OK;
    }

    // Buffers, and 2-D textures of 4-byte texels with mips, laid out with the
    // row-pitch and placement alignments of Direct3D 12.
    void STDMETHODCALLTYPE GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first, UINT count,
                                                 UINT64 baseOffset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts,
                                                 UINT* rowCounts, UINT64* rowSizes, UINT64* totalBytes) override
    {
        const bool buffer = desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
        UINT64 end = baseOffset;
        for (UINT i = 0; i < count; ++i) {
            const UINT mip = buffer ? 0 : (first + i) % desc->MipLevels;
            const UINT width = std::max<UINT>(1, static_cast<UINT>(desc->Width >> mip));
            const UINT height = buffer ? 1 : std::max<UINT>(1, desc->Height >> mip);
            const UINT64 rowSize = buffer ? desc->Width : width * 4ull;
            const UINT rowPitch = static_cast<UINT>((rowSize + D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1) &
                                                    ~UINT64(D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1));
            const UINT64 offset = (end + D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1) &
                                  ~UINT64(D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1);
            if (layouts != nullptr)
                layouts[i] = {offset, {desc->Format, width, height, 1, rowPitch}};
            if (rowCounts != nullptr)
                rowCounts[i] = height;
            if (rowSizes != nullptr)
                rowSizes[i] = rowSize;
            end = offset + UINT64(rowPitch) * (height - 1) + rowSize;
        }
        if (totalBytes != nullptr)
            *totalBytes = end - baseOffset;
    }

    // The view held at a CPU handle: a copied one, or the handle itself when
    // the source was filled outside these tests.
    SIZE_T ViewIn(SIZE_T handle) const
    {
        auto found = m_Descriptors.find(handle);
        return found == m_Descriptors.end() ? handle : found->second;
    }
    bool HoldsView(SIZE_T handle) const { return m_Descriptors.count(handle) != 0; }

    static constexpr UINT64 kGpuHandleBase = 0x7000000000ull;

    std::vector<CommandQueue*> m_Queues;
    std::vector<Fence*> m_Fences;
    std::vector<CommandAllocator*> m_Allocators;
    std::vector<CommandList*> m_Lists;
    std::vector<DescriptorHeap*> m_Heaps;
    std::vector<Resource*> m_Resources;
    std::vector<DescriptorCopy> m_Copies;
    std::map<SIZE_T, SIZE_T> m_Descriptors;
    int m_SimpleCopies = 0;
    UINT64 m_NextGpuAddress = 0x100000000ull;
};

} // namespace gfxfake
