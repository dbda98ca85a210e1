// The recording Direct3D 12 device of the CPU tests. Its objects count their
// references, keep what they were created from and remember what was asked
// of them: queues their submissions, signals and waits, fences their CPU
// waits (the test decides when the "GPU" reaches a value), command lists
// every call, the device every creation and view. Descriptor copies are
// simulated in a map from CPU handle to the handle whose view it holds, and
// a hook can refuse any creation. Header-only, so that targets built from a
// few sources (the DDS reader's fuzzer among them) take it as it is.
#pragma once

#include <d3d12.h>
#include <dxguids/dxguids.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "D3D12Stubs.h"

// A fence wakes a CPU wait through the kernel's SetEvent. Targets built
// without the kernel calls never wait on a fence, and the weak reference
// lets them link all the same.
#pragma weak SetEvent

namespace fake {

// Fake objects alive; a test that releases everything ends where it began.
inline int LiveObjects = 0;

// Reference counting shared by every fake, Direct3D 12 and DXGI alike.
// QueryInterface answers with the object itself: tests only ask fakes for
// interfaces they implement.
template <class Interface>
class Counted : public Interface {
public:
    // Every construction counts toward LiveObjects, and the matching destructor takes it back off.
    Counted() { ++LiveObjects; }
    // Copying is forbidden because each object is one identity with one reference count.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    virtual ~Counted() { --LiveObjects; }

    // The IID is ignored and the reference is added on the way out, so each successful
    // QueryInterface needs its own Release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_RefCount; }
    // The count is read into a local before the delete. At zero the object is destroyed, and
    // ~Counted lowers LiveObjects.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }
    // Lets tests check the references a caller holds without changing them.
    ULONG RefCount() const { return m_RefCount; }

    // Starts at 1 for the reference that the creating call hands to its caller.
    ULONG m_RefCount = 1;
};

// A Direct3D 12 object: counted, and keeps its debug name.
template <class Stub>
class Named : public Counted<Stub> {
public:
    // The string is copied, so the caller's buffer need not outlive the call.
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) override
    {
        m_Name = name;
        return S_OK;
    }
    std::wstring m_Name;
};

class Fence : public Named<StubFence> {
public:
    // The value the fence has reached from the start, as CreateFence's initial value.
    explicit Fence(UINT64 initialValue) : m_Completed(initialValue) {}

    // Counts reads so that tests can check how often the code polls the fence.
    UINT64 STDMETHODCALLTYPE GetCompletedValue() override
    {
        ++m_CompletedValueReads;
        return m_Completed;
    }
    // A CPU wait lets the GPU finish what was submitted up to the value.
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 value, HANDLE event) override
    {
        m_EventWaits.push_back(value);
        if (value <= std::max(m_Completed, m_Submitted)) {
            m_Completed = std::max(m_Completed, value);
            SetEvent(event);
        }
        return S_OK;
    }
    // A CPU signal sets the completed value outright, even below the current one.
    HRESULT STDMETHODCALLTYPE Signal(UINT64 value) override
    {
        m_CpuSignals.push_back(value);
        m_Completed = value;
        return S_OK;
    }

    // Queue-side signal: reached only when the test or a CPU wait says so.
    void Submit(UINT64 value) { m_Submitted = std::max(m_Submitted, value); }
    // Sets the completed value exactly, lower as well as higher, for tests that move the "GPU" by
    // hand.
    void Complete(UINT64 value) { m_Completed = value; }
    // Lets the GPU reach everything submitted so far.
    void CompleteSubmitted() { m_Completed = std::max(m_Completed, m_Submitted); }

    UINT64 m_Completed;
    // The highest value queued through CommandQueue::Signal.
    UINT64 m_Submitted = 0;
    // Reads of GetCompletedValue so far.
    int m_CompletedValueReads = 0;
    // The values passed to SetEventOnCompletion, in call order, met or not.
    std::vector<UINT64> m_EventWaits;
    // Values passed to the fence's own Signal, in order.
    std::vector<UINT64> m_CpuSignals;
};

class CommandQueue : public Named<StubCommandQueue> {
public:
    // The description is copied, so GetDesc and LastExecutedList's type match use the
    // creation-time value.
    explicit CommandQueue(const D3D12_COMMAND_QUEUE_DESC& desc) : m_Desc(desc) {}

    // The list pointers are appended without AddRef. A test reading m_Executed relies on the lists
    // still being alive.
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override
    {
        m_Executed.insert(m_Executed.end(), lists, lists + count);
    }
    // The fence must be a fake::Fence. The value only counts as submitted until a CPU wait or the
    // test completes it.
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* fence, UINT64 value) override
    {
        m_Signals.push_back(value);
        static_cast<Fence*>(fence)->Submit(value);
        return S_OK;
    }
    // GPU-side waits are only recorded and have no effect on any fence's values.
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence* fence, UINT64 value) override
    {
        m_GpuWaits.push_back({fence, value});
        return S_OK;
    }
    D3D12_COMMAND_QUEUE_DESC STDMETHODCALLTYPE GetDesc() override { return m_Desc; }
    HRESULT STDMETHODCALLTYPE GetTimestampFrequency(UINT64* frequency) override
    {
        *frequency = m_TimestampFrequency;
        return S_OK;
    }

    D3D12_COMMAND_QUEUE_DESC m_Desc;
    // One billion ticks per second, so a timestamp difference reads directly as nanoseconds.
    UINT64 m_TimestampFrequency = 1'000'000'000;
    std::vector<ID3D12CommandList*> m_Executed;
    std::vector<UINT64> m_Signals;
    // Fence and value of each Wait, in order, without references held.
    std::vector<std::pair<ID3D12Fence*, UINT64>> m_GpuWaits;
};

class CommandAllocator : public Named<StubCommandAllocator> {
public:
    explicit CommandAllocator(D3D12_COMMAND_LIST_TYPE type) : m_Type(type) {}
    // Counts resets so tests can check allocator reuse.
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        ++m_Resets;
        return S_OK;
    }
    D3D12_COMMAND_LIST_TYPE m_Type;
    int m_Resets = 0;
};

// Its CPU and GPU handles start far apart from every other heap's, so a
// handle tells which heap and which side it belongs to.
class DescriptorHeap : public Named<StubDescriptorHeap> {
public:
    // The device picks both starts so that heaps do not overlap.
    DescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC& desc, SIZE_T cpuStart, UINT64 gpuStart)
        : m_Desc(desc), m_CpuStart(cpuStart), m_GpuStart(gpuStart)
    {
    }
    D3D12_DESCRIPTOR_HEAP_DESC STDMETHODCALLTYPE GetDesc() override { return m_Desc; }
    D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetCPUDescriptorHandleForHeapStart() override
    {
        return {m_CpuStart};
    }
    // Only shader-visible heaps have GPU handles.
    D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetGPUDescriptorHandleForHeapStart() override
    {
        // A heap without the shader-visible flag reports a null GPU start.
        return {m_Desc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE ? m_GpuStart : 0};
    }
    D3D12_DESCRIPTOR_HEAP_DESC m_Desc;
    SIZE_T m_CpuStart;
    UINT64 m_GpuStart;
};

// A resource as it was created; backed by CPU memory when it is a buffer.
class Resource : public Named<StubResource> {
public:
    Resource() = default;
    // Buffers get CPU memory of their full width, filled with 0xCD so that bytes never written
    // stand out. Textures get no memory.
    Resource(const D3D12_RESOURCE_DESC& desc, const D3D12_HEAP_PROPERTIES& heap, D3D12_RESOURCE_STATES state,
             UINT64 gpuAddress)
        : m_Desc(desc), m_Heap(heap), m_InitialState(state), m_GpuAddress(gpuAddress)
    {
        if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
            m_Memory.assign(desc.Width, 0xCD);
    }
    D3D12_RESOURCE_DESC STDMETHODCALLTYPE GetDesc() override { return m_Desc; }
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() override { return m_GpuAddress; }
    // Hands out the creating device with an added reference. A resource built by the default
    // constructor has no device and fails with E_FAIL.
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void** device) override
    {
        if (m_Device == nullptr)
            return E_FAIL;
        m_Device->AddRef();
        *device = m_Device;
        return S_OK;
    }
    // As on a real device, memory of the default heap cannot be mapped.
    HRESULT STDMETHODCALLTYPE Map(UINT, const D3D12_RANGE*, void** data) override
    {
        // Also fails for anything without CPU memory, which means every texture. The read range is
        // ignored, and each map returns the same pointer.
        if (m_Heap.Type == D3D12_HEAP_TYPE_DEFAULT || m_Memory.empty())
            return E_FAIL;
        ++m_MapCount;
        *data = m_Memory.data();
        return S_OK;
    }
    // Only the map count is lowered, so tests can see maps and unmaps balance.
    void STDMETHODCALLTYPE Unmap(UINT, const D3D12_RANGE*) override { --m_MapCount; }

    D3D12_RESOURCE_DESC m_Desc = {};
    D3D12_HEAP_PROPERTIES m_Heap = {};
    // Set by the device after construction, together with the clear value.
    D3D12_HEAP_FLAGS m_HeapFlags = D3D12_HEAP_FLAG_NONE;
    D3D12_RESOURCE_STATES m_InitialState = D3D12_RESOURCE_STATE_COMMON;
    bool m_HasClearValue = false;
    D3D12_CLEAR_VALUE m_ClearValue = {};
    UINT64 m_GpuAddress = 0;
    std::vector<uint8_t> m_Memory;
    int m_MapCount = 0;
    ID3D12Device* m_Device = nullptr; // not owned
};

class RootSignature : public Named<StubRootSignature> {
public:
    RootSignature() = default;
    // Copies the serialised bytes, so the caller's blob may be freed after creation.
    RootSignature(const void* blob, SIZE_T size)
        : m_Blob(static_cast<const uint8_t*>(blob), static_cast<const uint8_t*>(blob) + size)
    {
    }
    std::vector<uint8_t> m_Blob; // the serialised description
};

// The description keeps the caller's pointers (shaders, input layout); the
// input elements are copied.
class PipelineState : public Named<StubPipelineState> {
public:
    PipelineState() = default;
    // The element array is copied, but each element's SemanticName pointer still points into the
    // caller's memory. Only the graphics description is filled, and the compute one stays zeroed.
    explicit PipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc) : m_GraphicsDesc(desc)
    {
        const D3D12_INPUT_LAYOUT_DESC& layout = desc.InputLayout;
        if (layout.pInputElementDescs != nullptr)
            m_InputElements.assign(layout.pInputElementDescs, layout.pInputElementDescs + layout.NumElements);
    }
    // Only the compute description is filled, and the graphics one and the input elements stay
    // empty.
    explicit PipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc) : m_ComputeDesc(desc) {}

    D3D12_GRAPHICS_PIPELINE_STATE_DESC m_GraphicsDesc = {};
    std::vector<D3D12_INPUT_ELEMENT_DESC> m_InputElements;
    D3D12_COMPUTE_PIPELINE_STATE_DESC m_ComputeDesc = {};
};

class CommandSignature : public Named<StubCommandSignature> {
public:
    // Copies NumArgumentDescs argument descriptions out of the caller's array. The desc's own
    // pArgumentDescs still points at the caller's memory.
    CommandSignature(const D3D12_COMMAND_SIGNATURE_DESC& desc, ID3D12RootSignature* rootSignature)
        : m_Desc(desc), m_Arguments(desc.pArgumentDescs, desc.pArgumentDescs + desc.NumArgumentDescs),
          m_RootSignature(rootSignature)
    {
    }
    D3D12_COMMAND_SIGNATURE_DESC m_Desc;
    std::vector<D3D12_INDIRECT_ARGUMENT_DESC> m_Arguments;
    ID3D12RootSignature* m_RootSignature; // not owned
};

class QueryHeap : public Named<StubQueryHeap> {
public:
    explicit QueryHeap(const D3D12_QUERY_HEAP_DESC& desc) : m_Desc(desc) {}
    D3D12_QUERY_HEAP_DESC m_Desc;
};

// One recorded call of a command list: its name and the arguments that tell
// calls apart (handles, addresses and object pointers as integers).
struct Command {
    std::string name;
    // Holds the integer arguments in parameter order: values as they are, pointers through
    // Address, handles as their ptr.
    std::vector<uint64_t> args;
};

class CommandList : public Named<StubGraphicsCommandList> {
public:
    CommandList(D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator) : m_Type(type), m_Allocator(allocator)
    {
    }

    // Logged like any other call, so "Close" appears in Names and in recordings.
    HRESULT STDMETHODCALLTYPE Close() override
    {
        Log("Close");
        return S_OK;
    }
    // The new allocator replaces the old one and the initial pipeline state is ignored. The logged
    // "Reset" is the boundary that LatestRecording looks for.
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
        // A negative base vertex is stored as its 64-bit two's-complement value, so -1 appears as
        // 0xFFFFFFFFFFFFFFFF.
        Log("DrawIndexedInstanced",
            {indices, instances, firstIndex, static_cast<uint64_t>(baseVertex), firstInstance});
    }
    void STDMETHODCALLTYPE Dispatch(UINT x, UINT y, UINT z) override { Log("Dispatch", {x, y, z}); }
    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* dest, UINT64 destOffset, ID3D12Resource* source,
                                            UINT64 sourceOffset, UINT64 bytes) override
    {
        // Resources are recorded by address, so tests compare against CommandList::Address of the
        // expected fake.
        Log("CopyBufferRegion", {Address(dest), destOffset, Address(source), sourceOffset, bytes});
    }
    void STDMETHODCALLTYPE CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dest, UINT, UINT, UINT,
                                             const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX*) override
    {
        // Only the resources and subresource indices are recorded. Destination coordinates, the
        // box and any placed footprint are not.
        Log("CopyTextureRegion",
            {Address(dest->pResource), dest->SubresourceIndex, Address(source->pResource), source->SubresourceIndex});
    }
    void STDMETHODCALLTYPE ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override
    {
        // The logged argument is only the count. The full barrier structs go into
        // m_BarrierBatches, one batch per call.
        Log("ResourceBarrier", {count});
        m_BarrierBatches.emplace_back(barriers, barriers + count);
    }
    void STDMETHODCALLTYPE SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) override
    {
        Log("SetDescriptorHeaps", {count});
        // Heaps are kept per call in m_HeapBindings, in call order, without references.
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
    void STDMETHODCALLTYPE SetComputeRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override
    {
        Log("SetComputeRootConstantBufferView", {index, address});
    }
    void STDMETHODCALLTYPE SetGraphicsRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override
    {
        Log("SetGraphicsRootConstantBufferView", {index, address});
    }
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT slot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views) override
    {
        // A call that unbinds logs only slot and count. Otherwise only the first view of the call
        // is recorded.
        if (count == 0 || views == nullptr)
            return Log("IASetVertexBuffers", {slot, count});
        Log("IASetVertexBuffers", {slot, count, views->BufferLocation, views->SizeInBytes, views->StrideInBytes});
    }
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE*, BOOL,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* depthStencil) override
    {
        // Render target handles are not recorded, only their count and the depth-stencil handle (0
        // when none is given).
        Log("OMSetRenderTargets", {count, depthStencil ? depthStencil->ptr : 0});
    }
    void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) override
    {
        // Replaces the previous viewports, so m_Viewports shows only the most recent call.
        m_Viewports.assign(viewports, viewports + count);
        Log("RSSetViewports", {count});
    }
    void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D12_RECT* rects) override
    {
        // Replaces the previous rectangles, like the viewports.
        m_Scissors.assign(rects, rects + count);
        Log("RSSetScissorRects", {count});
    }
    // The depth travels as its bit pattern.
    void STDMETHODCALLTYPE ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE view, D3D12_CLEAR_FLAGS flags,
                                                 FLOAT depth, UINT8 stencil, UINT, const D3D12_RECT*) override
    {
        // Copying the float's bits keeps the exact value comparable as an integer, so a depth of
        // 1.0f is logged as 0x3F800000.
        uint32_t depthBits = 0;
        std::memcpy(&depthBits, &depth, sizeof(depthBits));
        Log("ClearDepthStencilView", {view.ptr, static_cast<uint64_t>(flags), depthBits, stencil});
    }
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE gpu, D3D12_CPU_DESCRIPTOR_HANDLE cpu,
                                                        ID3D12Resource* resource, const UINT values[4], UINT,
                                                        const D3D12_RECT*) override
    {
        // All four clear values are recorded after the two handles and the resource address.
        Log("ClearUnorderedAccessViewUint",
            {gpu.ptr, cpu.ptr, Address(resource), values[0], values[1], values[2], values[3]});
    }
    void STDMETHODCALLTYPE ExecuteIndirect(ID3D12CommandSignature* signature, UINT maxCount, ID3D12Resource* arguments,
                                           UINT64 offset, ID3D12Resource*, UINT64) override
    {
        // The count buffer and its offset are not recorded.
        Log("ExecuteIndirect", {Address(signature), maxCount, Address(arguments), offset});
    }
    void STDMETHODCALLTYPE EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index) override
    {
        // The query type is logged as its enum value.
        Log("EndQuery", {Address(heap), static_cast<uint64_t>(type), index});
    }
    void STDMETHODCALLTYPE ResolveQueryData(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT start, UINT count,
                                            ID3D12Resource* dest, UINT64 destOffset) override
    {
        Log("ResolveQueryData", {Address(heap), static_cast<uint64_t>(type), start, count, Address(dest), destOffset});
    }

    // Names of the recorded commands, in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Command& command : m_Commands)
            names.push_back(command.name);
        return names;
    }
    // Matching commands across every recording of the list, in call order, as copies.
    std::vector<Command> Find(const std::string& name) const
    {
        std::vector<Command> found;
        for (const Command& command : m_Commands)
            if (command.name == name)
                found.push_back(command);
        return found;
    }
    // The commands since the last Reset: a list keeps every call of every
    // recording it was reused for.
    std::vector<Command> LatestRecording() const
    {
        // Example: Reset, Draw, Close, Reset, Dispatch, Close gives Dispatch and Close. A list
        // with no Reset gives all of its commands.
        size_t start = 0;
        for (size_t i = 0; i < m_Commands.size(); ++i)
            if (m_Commands[i].name == "Reset")
                start = i + 1;
        return {m_Commands.begin() + start, m_Commands.end()};
    }

    // Pointers become integers so they can sit in Command::args and be compared there.
    static uint64_t Address(const void* object) { return reinterpret_cast<uintptr_t>(object); }

    D3D12_COMMAND_LIST_TYPE m_Type;
    // Not owned. It is the allocator passed at creation or at the latest Reset.
    ID3D12CommandAllocator* m_Allocator;
    std::vector<Command> m_Commands;
    // Copies of each ResourceBarrier call's barriers, one inner vector per call.
    std::vector<std::vector<D3D12_RESOURCE_BARRIER>> m_BarrierBatches;
    std::vector<std::vector<ID3D12DescriptorHeap*>> m_HeapBindings;
    std::vector<D3D12_VIEWPORT> m_Viewports;
    std::vector<D3D12_RECT> m_Scissors;

protected:
    // Calls without arguments worth recording go in by name alone.
    void Called(const char* method) override { Log(method); }
    // The argument vector is moved into the log.
    void Log(const char* name, std::vector<uint64_t> args = {}) { m_Commands.push_back({name, std::move(args)}); }
};

// The creations a device can be asked for.
enum class Creation {
    CommandQueue,
    CommandAllocator,
    CommandList,
    Fence,
    DescriptorHeap,
    CommittedResource,
    RootSignature,
    GraphicsPipelineState,
    ComputePipelineState,
    CommandSignature,
    QueryHeap,
};

// One creation as the failure hook sees it.
struct Request {
    Creation kind;
    // What the creation was given: its description (a D3D12_RESOURCE_DESC for
    // a committed resource, ...; the serialised blob of a root signature;
    // none for allocators, lists and fences).
    const void* desc;

    // Precondition: desc is non-null and Desc is the type that goes with kind. Allocators, lists
    // and fences pass null, so As must not be used on them.
    template <class Desc>
    const Desc& As() const
    {
        return *static_cast<const Desc*>(desc);
    }
};

// Every committed-resource request, granted or refused.
struct ResourceRequest {
    // The arguments as passed, copied, so the record outlives the caller's structs.
    D3D12_HEAP_PROPERTIES heap;
    D3D12_HEAP_FLAGS heapFlags;
    D3D12_RESOURCE_DESC desc;
    D3D12_RESOURCE_STATES initialState;
    bool hasClearValue;
    // The creation hook's answer: S_OK when the resource was made, the refusal otherwise.
    HRESULT result;
};

enum class ViewKind { Cbv, Srv, Uav, Rtv, Dsv };

// One view written into a CPU descriptor handle.
struct View {
    // Which description member below applies. Only the one that matches is filled, and only when
    // hasDesc is set.
    ViewKind kind = ViewKind::Srv;
    SIZE_T handle = 0;
    ID3D12Resource* resource = nullptr;
    // Set only for unordered-access views, and null there when no counter is given.
    ID3D12Resource* counter = nullptr;
    bool hasDesc = false; // false: the resource's default view
    D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {};
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
    D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
    D3D12_DEPTH_STENCIL_VIEW_DESC dsv = {};
};

struct Sampler {
    // Copied when the sampler is written. Samplers live only in m_Samplers, never in m_Views.
    D3D12_SAMPLER_DESC desc;
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
};

// One CopyDescriptors call as the device received it.
struct DescriptorCopy {
    // Start handle and descriptor count of each range, as passed.
    std::vector<std::pair<SIZE_T, UINT>> destRanges;
    std::vector<std::pair<SIZE_T, UINT>> sourceRanges;
};

// Creates every kind of object above and records each one (the lists do not
// own them: an entry is valid while someone holds the object). A creation the
// hook refuses returns its result, leaves the out pointer null and creates
// nothing.
class Device : public Named<StubDevice> {
public:
    // Indexed by D3D12_DESCRIPTOR_HEAP_TYPE: CBV/SRV/UAV handles step 32 per descriptor, samplers
    // 16, render targets 8, depth stencils 4.
    static constexpr UINT kIncrements[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES] = {32, 16, 8, 4};
    // A heap's GPU start is its CPU start plus this base. The first heap starts at 0x1000000 on
    // the CPU side and 0x7001000000 on the GPU side.
    static constexpr UINT64 kGpuHandleBase = 0x7000000000ull;
    // The support bits reported for a format that counts as viewable.
    static constexpr D3D12_FORMAT_SUPPORT1 kViewableSupport = D3D12_FORMAT_SUPPORT1(
        D3D12_FORMAT_SUPPORT1_TEXTURE1D | D3D12_FORMAT_SUPPORT1_TEXTURE2D | D3D12_FORMAT_SUPPORT1_TEXTURE3D |
        D3D12_FORMAT_SUPPORT1_TEXTURECUBE | D3D12_FORMAT_SUPPORT1_SHADER_LOAD);

    // Decides each creation; unset, every one succeeds.
    std::function<HRESULT(const Request&)> m_CreationResult;
    // Formats that CheckFeatureSupport reports as viewable in every
    // dimension; empty: all of them.
    std::set<DXGI_FORMAT> m_SupportedFormats;

    // From now on every creation of this kind answers `result`; other kinds
    // are decided as before.
    void Refuse(Creation kind, HRESULT result = E_OUTOFMEMORY)
    {
        // The hook that was set before is kept and asked for every other kind. Refusing the same
        // kind twice lets the latest result win, because the outer wrapper answers first.
        auto previous = std::move(m_CreationResult);
        m_CreationResult = [kind, result, previous](const Request& request) {
            if (request.kind == kind)
                return result;
            return previous ? previous(request) : S_OK;
        };
    }

    UINT STDMETHODCALLTYPE GetNodeCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID, void** out) override
    {
        // The lambda runs only inside Create and only when the hook allows it, so capturing by
        // reference is enough.
        return Create(Creation::CommandQueue, desc, out, m_Queues, [&] { return new CommandQueue(*desc); });
    }
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID, void** out) override
    {
        // Allocators, lists and fences give the hook no description, so Request::desc is null for
        // them.
        return Create(Creation::CommandAllocator, nullptr, out, m_Allocators,
                      [&] { return new CommandAllocator(type); });
    }
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                                ID3D12PipelineState*, REFIID, void** out) override
    {
        // The list keeps the allocator pointer without a reference.
        return Create(Creation::CommandList, nullptr, out, m_Lists, [&] { return new CommandList(type, allocator); });
    }
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64 value, D3D12_FENCE_FLAGS, REFIID, void** out) override
    {
        return Create(Creation::Fence, nullptr, out, m_Fences, [&] { return new Fence(value); });
    }
    HRESULT STDMETHODCALLTYPE CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID, void** out) override
    {
        return Create(Creation::DescriptorHeap, desc, out, m_Heaps, [&] {
            // Computed before Create pushes the new heap, so the first heap starts at 1<<24 and
            // the second at 2<<24. At 32 bytes per CBV/SRV/UAV descriptor, a heap overlaps the
            // next one's CPU range only beyond 524288 descriptors.
            const SIZE_T start = (m_Heaps.size() + 1) << 24;
            return new DescriptorHeap(*desc, start, start + kGpuHandleBase);
        });
    }
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS flags,
                                                      const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES state,
                                                      const D3D12_CLEAR_VALUE* clear, REFIID, void** out) override
    {
        // The hook sees the resource description. On refusal no resource is made and no GPU
        // address is used up.
        const HRESULT result = Create(Creation::CommittedResource, desc, out, m_Resources, [&] {
            auto* resource = new Resource(*desc, *heap, state, m_NextGpuAddress);
            resource->m_HeapFlags = flags;
            resource->m_HasClearValue = clear != nullptr;
            if (clear != nullptr)
                resource->m_ClearValue = *clear;
            resource->m_Device = this;
            // The next address moves past Width rounded up to 64 KiB: a 100-byte buffer at
            // 0x100000000 moves it to 0x100010000. A texture advances by its Width alone.
            m_NextGpuAddress += (desc->Width + 0xFFFF) & ~0xFFFFull;
            return resource;
        });
        // Recorded after the decision, for refused requests too, with the hook's result.
        m_ResourceRequests.push_back({*heap, flags, *desc, state, clear != nullptr, result});
        return result;
    }
    HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT, const void* blob, SIZE_T size, REFIID, void** out) override
    {
        // The blob itself stands as the request's description.
        return Create(Creation::RootSignature, blob, out, m_RootSignatures,
                      [&] { return new RootSignature(blob, size); });
    }
    HRESULT STDMETHODCALLTYPE CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID,
                                                          void** out) override
    {
        return Create(Creation::GraphicsPipelineState, desc, out, m_GraphicsPipelines,
                      [&] { return new PipelineState(*desc); });
    }
    HRESULT STDMETHODCALLTYPE CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, REFIID,
                                                         void** out) override
    {
        return Create(Creation::ComputePipelineState, desc, out, m_ComputePipelines,
                      [&] { return new PipelineState(*desc); });
    }
    HRESULT STDMETHODCALLTYPE CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC* desc,
                                                     ID3D12RootSignature* rootSignature, REFIID, void** out) override
    {
        return Create(Creation::CommandSignature, desc, out, m_CommandSignatures,
                      [&] { return new CommandSignature(*desc, rootSignature); });
    }
    HRESULT STDMETHODCALLTYPE CreateQueryHeap(const D3D12_QUERY_HEAP_DESC* desc, REFIID, void** out) override
    {
        return Create(Creation::QueryHeap, desc, out, m_QueryHeaps, [&] { return new QueryHeap(*desc); });
    }

    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) override
    {
        // Every other feature is left to the stub device's own answer.
        if (feature != D3D12_FEATURE_FORMAT_SUPPORT)
            return StubDevice::CheckFeatureSupport(feature, data, size);
        if (size != sizeof(D3D12_FEATURE_DATA_FORMAT_SUPPORT))
            return E_INVALIDARG;
        auto* support = static_cast<D3D12_FEATURE_DATA_FORMAT_SUPPORT*>(data);
        // An empty set makes every format viewable. Otherwise only the formats listed are.
        const bool viewable = m_SupportedFormats.empty() || m_SupportedFormats.count(support->Format) != 0;
        support->Support1 = viewable ? kViewableSupport : D3D12_FORMAT_SUPPORT1_NONE;
        support->Support2 = D3D12_FORMAT_SUPPORT2_NONE;
        // An unsupported format reports no support bits and fails with E_FAIL.
        return viewable ? S_OK : E_FAIL;
    }

    UINT STDMETHODCALLTYPE GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) override
    {
        // The increment is indexed by the heap type as passed.
        return kIncrements[type];
    }

    void STDMETHODCALLTYPE CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        // Constant buffer views have no resource, so View::resource stays null.
        Record(ViewKind::Cbv, nullptr, handle, desc, &View::cbv);
    }
    void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        Record(ViewKind::Srv, resource, handle, desc, &View::srv);
    }
    void STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                                     const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                     D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        // Record returns the new entry, so the counter resource can be attached before anything
        // else is pushed onto m_Views.
        Record(ViewKind::Uav, resource, handle, desc, &View::uav).counter = counter;
    }
    void STDMETHODCALLTYPE CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        Record(ViewKind::Rtv, resource, handle, desc, &View::rtv);
    }
    void STDMETHODCALLTYPE CreateDepthStencilView(ID3D12Resource* resource, const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        Record(ViewKind::Dsv, resource, handle, desc, &View::dsv);
    }
    void STDMETHODCALLTYPE CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        // Kept apart from m_Views, so ViewAt never finds a sampler.
        m_Samplers.push_back({*desc, handle});
    }

    void STDMETHODCALLTYPE CopyDescriptors(UINT destCount, const D3D12_CPU_DESCRIPTOR_HANDLE* destStarts,
                                           const UINT* destSizes, UINT sourceCount,
                                           const D3D12_CPU_DESCRIPTOR_HANDLE* sourceStarts, const UINT* sourceSizes,
                                           D3D12_DESCRIPTOR_HEAP_TYPE type) override
    {
        DescriptorCopy copy;
        // Every source descriptor is flattened into one handle list first. Destination ranges then
        // take the handles in order whatever the shapes of both sides.
        std::vector<SIZE_T> sources;
        for (UINT i = 0; i < sourceCount; ++i) {
            copy.sourceRanges.push_back({sourceStarts[i].ptr, sourceSizes[i]});
            for (UINT k = 0; k < sourceSizes[i]; ++k)
                sources.push_back(sourceStarts[i].ptr + k * kIncrements[type]);
        }
        size_t next = 0;
        for (UINT i = 0; i < destCount; ++i) {
            copy.destRanges.push_back({destStarts[i].ptr, destSizes[i]});
            // Example: sources [A,2],[B,1] into destination [C,3] give C←A, C+step←A+step,
            // C+2·step←B. Filling stops when the sources run out. Each entry stores ViewIn of the
            // source, so copies of copies lead back to the handle the view was created at.
            for (UINT k = 0; k < destSizes[i] && next < sources.size(); ++k)
                m_Descriptors[destStarts[i].ptr + k * kIncrements[type]] = ViewIn(sources[next++]);
        }
        m_Copies.push_back(copy);
    }
    void STDMETHODCALLTYPE CopyDescriptorsSimple(UINT count, D3D12_CPU_DESCRIPTOR_HANDLE dest,
                                                 D3D12_CPU_DESCRIPTOR_HANDLE source,
                                                 D3D12_DESCRIPTOR_HEAP_TYPE type) override
    {
        // Each destination maps to the view its source holds, as in CopyDescriptors.
        for (UINT k = 0; k < count; ++k)
            m_Descriptors[dest.ptr + k * kIncrements[type]] = ViewIn(source.ptr + k * kIncrements[type]);
        // Counts calls, not descriptors. A simple copy adds no entry to m_Copies.
        ++m_SimpleCopies;
    }

    // Buffers and textures of any layout of mips, slices and depth, with the
    // texel or block sizes of their format and the row-pitch and placement
    // alignments of Direct3D 12.
    void STDMETHODCALLTYPE GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first, UINT count,
                                                 UINT64 baseOffset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts,
                                                 UINT* rowCounts, UINT64* rowSizes, UINT64* totalBytes) override
    {
        // Buffers count in bytes with one row of Width bytes. Only 3D textures have a depth
        // greater than 1.
        const bool buffer = desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
        const bool volume = desc->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
        UINT block = 1;
        const UINT blockBytes = buffer ? 1 : BlockBytes(desc->Format, block);
        UINT64 end = baseOffset;
        for (UINT i = 0; i < count; ++i) {
            // The subresource index wraps over the mip count, so with 3 mips index 4 is mip 1 of
            // the second slice. Array slices all share mip 0's size.
            const UINT mip = buffer ? 0 : (first + i) % desc->MipLevels;
            const UINT width = std::max<UINT>(1, static_cast<UINT>(desc->Width >> mip));
            const UINT height = buffer ? 1 : std::max<UINT>(1, desc->Height >> mip);
            const UINT depth = volume ? std::max<UINT>(1, desc->DepthOrArraySize >> mip) : 1;
            // Sizes round up to whole blocks: a 10-texel-wide BC mip is 3 blocks and is laid out
            // as 12 texels.
            const UINT blocksWide = (width + block - 1) / block;
            const UINT rows = (height + block - 1) / block;
            const UINT64 rowSize = buffer ? desc->Width : UINT64(blocksWide) * blockBytes;
            // Example: a 100×60 texture of 4-byte texels has a row size of 400 and a row pitch of
            // 512 at the 256-byte pitch alignment.
            const UINT rowPitch = static_cast<UINT>((rowSize + D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1) &
                                                    ~UINT64(D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1));
            // Each subresource starts at the next 512-byte placement boundary after the previous
            // one ends.
            const UINT64 offset = (end + D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1) &
                                  ~UINT64(D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1);
            if (layouts != nullptr)
                layouts[i] = {offset, {desc->Format, blocksWide * block, rows * block, depth, rowPitch}};
            if (rowCounts != nullptr)
                rowCounts[i] = rows;
            if (rowSizes != nullptr)
                rowSizes[i] = rowSize;
            // The last row is not padded to the pitch. For 100×60 at offset 0 this gives 512·59 +
            // 400 = 30608.
            end = offset + UINT64(rowPitch) * (UINT64(rows) * depth - 1) + rowSize;
        }
        if (totalBytes != nullptr)
            *totalBytes = end - baseOffset;
    }

    // Bytes of one texel, or of one block of `block` × `block` texels of a
    // block-compressed format; 4 for formats not listed.
    static UINT BlockBytes(DXGI_FORMAT format, UINT& block)
    {
        // The ranges rely on DXGI_FORMAT's numeric order.
        block = 1;
        if ((format >= DXGI_FORMAT_BC1_TYPELESS && format <= DXGI_FORMAT_BC5_SNORM) ||
            (format >= DXGI_FORMAT_BC6H_TYPELESS && format <= DXGI_FORMAT_BC7_UNORM_SRGB)) {
            block = 4;
            // BC1 and BC4 take 8 bytes per 4×4 block, and BC2, BC3, BC5, BC6H and BC7 take 16.
            const bool half = format <= DXGI_FORMAT_BC1_UNORM_SRGB ||
                              (format >= DXGI_FORMAT_BC4_TYPELESS && format <= DXGI_FORMAT_BC4_SNORM);
            return half ? 8 : 16;
        }
        if (format >= DXGI_FORMAT_R32G32B32A32_TYPELESS && format <= DXGI_FORMAT_R32G32B32A32_SINT)
            return 16;
        if (format >= DXGI_FORMAT_R32G32B32_TYPELESS && format <= DXGI_FORMAT_R32G32B32_SINT)
            return 12;
        // This range covers the 16-bit four-channel formats through the 32-bit depth formats with
        // 8-bit stencil.
        if (format >= DXGI_FORMAT_R16G16B16A16_TYPELESS && format <= DXGI_FORMAT_X32_TYPELESS_G8X24_UINT)
            return 8;
        // Two-byte formats: R8G8 through R16, plus the three packed 16-bit BGR formats.
        if ((format >= DXGI_FORMAT_R8G8_TYPELESS && format <= DXGI_FORMAT_R16_SINT) ||
            format == DXGI_FORMAT_B5G6R5_UNORM || format == DXGI_FORMAT_B5G5R5A1_UNORM ||
            format == DXGI_FORMAT_B4G4R4A4_UNORM)
            return 2;
        if (format >= DXGI_FORMAT_R8_TYPELESS && format <= DXGI_FORMAT_A8_UNORM)
            return 1;
        return 4;
    }

    // The view held at a CPU handle: a copied one, or the handle itself when
    // the source was filled outside these tests.
    SIZE_T ViewIn(SIZE_T handle) const
    {
        // Unmapped handles are taken as the place their own view was created. This lets ViewAt
        // follow a copy back to its source view.
        auto found = m_Descriptors.find(handle);
        return found == m_Descriptors.end() ? handle : found->second;
    }
    // Only handles written by CopyDescriptors or CopyDescriptorsSimple count. Views created
    // directly at a handle do not.
    bool HoldsView(SIZE_T handle) const { return m_Descriptors.count(handle) != 0; }

    // The view last written at a handle, or null.
    const View* ViewAt(SIZE_T handle) const
    {
        // The search runs from the newest entry, so a handle written twice yields its latest view.
        // For a copied handle, pass the result of ViewIn instead.
        for (auto view = m_Views.rbegin(); view != m_Views.rend(); ++view)
            if (view->handle == handle)
                return &*view;
        return nullptr;
    }

    // The list submitted last to the last queue of the type, or null.
    const CommandList* LastExecutedList(D3D12_COMMAND_LIST_TYPE type) const
    {
        // Later queues of the same type replace earlier ones. The executed list must be a fake
        // CommandList.
        const CommandQueue* found = nullptr;
        for (const CommandQueue* queue : m_Queues)
            if (queue->m_Desc.Type == type)
                found = queue;
        if (found == nullptr || found->m_Executed.empty())
            return nullptr;
        return static_cast<const CommandList*>(found->m_Executed.back());
    }

    // None of these vectors own their objects; each entry is valid while someone holds the object.
    std::vector<CommandQueue*> m_Queues;
    std::vector<CommandAllocator*> m_Allocators;
    std::vector<CommandList*> m_Lists;
    std::vector<Fence*> m_Fences;
    std::vector<DescriptorHeap*> m_Heaps;
    std::vector<Resource*> m_Resources;
    std::vector<ResourceRequest> m_ResourceRequests;
    std::vector<RootSignature*> m_RootSignatures;
    std::vector<PipelineState*> m_GraphicsPipelines;
    std::vector<PipelineState*> m_ComputePipelines;
    std::vector<CommandSignature*> m_CommandSignatures;
    std::vector<QueryHeap*> m_QueryHeaps;
    std::vector<View> m_Views;
    std::vector<Sampler> m_Samplers;
    std::vector<DescriptorCopy> m_Copies;
    // Maps a destination CPU handle to the handle where its view was originally created.
    std::map<SIZE_T, SIZE_T> m_Descriptors;
    int m_SimpleCopies = 0;
    // The GPU address given to the first committed resource.
    UINT64 m_NextGpuAddress = 0x100000000ull;
    // Left empty by this device itself.
    std::wstring m_AdapterName; // set by the DXGI fake's device creation

private:
    template <class Object, class Make>
    HRESULT Create(Creation kind, const void* desc, void** out, std::vector<Object*>& created, Make make)
    {
        *out = nullptr;
        // Without a hook every creation succeeds.
        const HRESULT result = m_CreationResult ? m_CreationResult({kind, desc}) : S_OK;
        if (FAILED(result))
            return result;
        Object* object = make();
        // The device records the object without adding a reference. The single reference goes to
        // the caller.
        created.push_back(object);
        *out = static_cast<typename Object::Implemented*>(object);
        return S_OK;
    }

    template <class Desc>
    View& Record(ViewKind kind, ID3D12Resource* resource, D3D12_CPU_DESCRIPTOR_HANDLE handle, const Desc* desc,
                 Desc View::*described)
    {
        // The returned reference is valid only until m_Views grows again.
        View& view = m_Views.emplace_back();
        view.kind = kind;
        view.handle = handle.ptr;
        view.resource = resource;
        view.hasDesc = desc != nullptr;
        // The pointer-to-member selects which description field of View receives the copy.
        if (desc != nullptr)
            view.*described = *desc;
        return view;
    }
};

// A device that keeps every committed resource it made alive until it goes,
// so that its records never point at freed ones: a test that builds the
// render targets again still reads the buffers its earlier recordings named.
// Its command lists are of type List, a CommandList that records more.
template <class List = CommandList>
class KeepingDevice : public Device {
public:
    ~KeepingDevice() override
    {
        // Releases only the extra references taken at creation. A resource the tests also released
        // is freed here.
        for (ID3D12Resource* resource : m_Kept)
            resource->Release();
    }

    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS flags,
                                                      const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES state,
                                                      const D3D12_CLEAR_VALUE* clear, REFIID iid, void** out) override
    {
        // The base class runs the hook and records the request.
        const HRESULT result = Device::CreateCommittedResource(heap, flags, desc, state, clear, iid, out);
        if (SUCCEEDED(result) && *out != nullptr) {
            auto* resource = static_cast<ID3D12Resource*>(*out);
            // The added reference keeps the resource alive after the caller's Release, so
            // m_Resources and the recorded command arguments do not point at freed objects.
            resource->AddRef();
            m_Kept.push_back(resource);
        }
        return result;
    }

    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                                ID3D12PipelineState*, REFIID, void** out) override
    {
        // The hook is not consulted here, so Refuse(Creation::CommandList) has no effect and this
        // call returns S_OK.
        auto* list = new List(type, allocator);
        m_Lists.push_back(list);
        *out = static_cast<ID3D12GraphicsCommandList*>(list);
        return S_OK;
    }

    // The resources this device holds one extra reference to, released in its destructor.
    std::vector<ID3D12Resource*> m_Kept;
};

} // namespace fake
