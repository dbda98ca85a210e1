// Minimal in-memory stand-ins for the Direct3D 12 objects that the queues,
// allocator pools and display code touch: they record what was asked of them
// and let a test decide when the "GPU" reaches a fence value.
#pragma once

#include <d3d12.h>
#include <dxguids/dxguids.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fake {

// Number of fake objects alive; a test that releases everything ends at 0.
inline int LiveObjects = 0;

// Reference counting shared by every fake. QueryInterface answers with the
// object itself: tests only ask fakes for interfaces they implement.
template <class Interface>
class Unknown : public Interface {
public:
    // Each fake counts itself alive when constructed and dead when destroyed, so a leaked
    // reference or an extra Release shows up in LiveObjects.
    Unknown() { ++LiveObjects; }
    virtual ~Unknown() { --LiveObjects; }

    // The requested IID is ignored. The caller gets this object with one more reference, as a
    // successful COM query does.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_RefCount; }
    // The object deletes itself when the count reaches zero. The count is held in a local because
    // the member is gone after the delete.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }
    ULONG RefCount() const { return m_RefCount; }

private:
    // Starts at 1: whoever created the object holds the first reference.
    ULONG m_RefCount = 1;
};

// The ID3D12Object and ID3D12DeviceChild part of every fake D3D12 object.
template <class Interface>
class Object : public Unknown<Interface> {
public:
    // Private data is refused; only names are kept.
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) override
    {
        // The name is copied, so a test can compare it after the caller's string is gone.
        m_Name = name;
        return S_OK;
    }
    std::wstring m_Name;
};

// Adds the ID3D12DeviceChild method. A fake child cannot lead back to its device.
template <class Interface>
class DeviceChild : public Object<Interface> {
public:
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void**) override { return E_NOTIMPL; }
};

// A fence with two values: what has completed, and the highest value a queue has asked for.
class Fence : public DeviceChild<ID3D12Fence> {
public:
    // The initial value counts as already completed.
    explicit Fence(UINT64 initialValue) : m_Completed(initialValue) {}

    UINT64 STDMETHODCALLTYPE GetCompletedValue() override
    {
        // Each read is counted, so a test can tell whether the code polled the fence or answered
        // from its own cache.
        ++m_CompletedValueReads;
        return m_Completed;
    }
    // A CPU wait lets the GPU finish what was submitted up to the value.
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 value, HANDLE event) override
    {
        m_EventWaits.push_back(value);
        // A wait completes only up to what is submitted or already complete. For example, with 5
        // submitted and 3 complete, a wait for 5 moves completion to 5 and sets the event, while a
        // wait for 6 leaves both alone.
        if (value <= std::max(m_Completed, m_Submitted)) {
            // max keeps the completed value from moving backwards when the wait is for a lower
            // value.
            m_Completed = std::max(m_Completed, value);
            SetEvent(event);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Signal(UINT64 value) override
    {
        // A CPU signal is recorded and sets the completed value outright, even below its current
        // value.
        m_CpuSignals.push_back(value);
        m_Completed = value;
        return S_OK;
    }

    // Queue-side signal: reached only when the test or a CPU wait says so.
    void Submit(UINT64 value) { m_Submitted = std::max(m_Submitted, value); }
    // Sets the completed value outright, the way a test moves the simulated GPU forward.
    void Complete(UINT64 value) { m_Completed = value; }

    UINT64 m_Completed;
    // Highest value any queue has signalled on this fence, starting at 0.
    UINT64 m_Submitted = 0;
    int m_CompletedValueReads = 0;
    // Every value passed to SetEventOnCompletion, in call order, including waits that did not
    // complete.
    std::vector<UINT64> m_EventWaits;
    // Values given to the CPU-side Signal, in call order.
    std::vector<UINT64> m_CpuSignals;
};

// A queue that records its description, signals and GPU waits, and executes nothing.
class CommandQueue : public DeviceChild<ID3D12CommandQueue> {
public:
    explicit CommandQueue(const D3D12_COMMAND_QUEUE_DESC& desc) : m_Desc(desc) {}

    void STDMETHODCALLTYPE UpdateTileMappings(ID3D12Resource*, UINT, const D3D12_TILED_RESOURCE_COORDINATE*,
                                              const D3D12_TILE_REGION_SIZE*, ID3D12Heap*, UINT,
                                              const D3D12_TILE_RANGE_FLAGS*, const UINT*, const UINT*,
                                              D3D12_TILE_MAPPING_FLAGS) override
    {
    }
    void STDMETHODCALLTYPE CopyTileMappings(ID3D12Resource*, const D3D12_TILED_RESOURCE_COORDINATE*, ID3D12Resource*,
                                            const D3D12_TILED_RESOURCE_COORDINATE*, const D3D12_TILE_REGION_SIZE*,
                                            D3D12_TILE_MAPPING_FLAGS) override
    {
    }
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT count, ID3D12CommandList* const*) override
    {
        // Only the number of lists is counted; the lists are never touched.
        m_ExecutedLists += count;
    }
    void STDMETHODCALLTYPE SetMarker(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* fence, UINT64 value) override
    {
        // The value is recorded and marked as submitted on the fence, without completing it. The
        // cast requires the fence to be a fake::Fence.
        m_Signals.push_back(value);
        static_cast<Fence*>(fence)->Submit(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence* fence, UINT64 value) override
    {
        // GPU waits are only recorded as fence and value pairs. They never block and never change
        // the fence.
        m_GpuWaits.push_back({fence, value});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTimestampFrequency(UINT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClockCalibration(UINT64*, UINT64*) override { return E_NOTIMPL; }
    D3D12_COMMAND_QUEUE_DESC STDMETHODCALLTYPE GetDesc() override { return m_Desc; }

    D3D12_COMMAND_QUEUE_DESC m_Desc;
    UINT m_ExecutedLists = 0;
    // Values signalled through this queue, in call order.
    std::vector<UINT64> m_Signals;
    std::vector<std::pair<ID3D12Fence*, UINT64>> m_GpuWaits;
};

// An allocator that remembers the list type it was made with.
class CommandAllocator : public DeviceChild<ID3D12CommandAllocator> {
public:
    explicit CommandAllocator(D3D12_COMMAND_LIST_TYPE type) : m_Type(type) {}
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        // Reset only counts calls, which lets the pool tests see that an allocator was reset
        // before reuse.
        ++m_Resets;
        return S_OK;
    }
    D3D12_COMMAND_LIST_TYPE m_Type;
    int m_Resets = 0;
};

// A heap with fixed start handles. Every heap reports the same CPU start.
class DescriptorHeap : public DeviceChild<ID3D12DescriptorHeap> {
public:
    explicit DescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC& desc) : m_Desc(desc) {}
    D3D12_DESCRIPTOR_HEAP_DESC STDMETHODCALLTYPE GetDesc() override { return m_Desc; }
    // With the device's increment of 32, descriptor n of a heap sits at 0x1000 + 32 * n.
    D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetCPUDescriptorHandleForHeapStart() override { return {0x1000}; }
    D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetGPUDescriptorHandleForHeapStart() override { return {0}; }
    D3D12_DESCRIPTOR_HEAP_DESC m_Desc;
};

// A resource with no memory behind it: Map and the subresource calls fail, and GetDesc returns an
// all-zero description.
class Resource : public DeviceChild<ID3D12Resource> {
public:
    HRESULT STDMETHODCALLTYPE Map(UINT, const D3D12_RANGE*, void**) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE Unmap(UINT, const D3D12_RANGE*) override {}
    D3D12_RESOURCE_DESC STDMETHODCALLTYPE GetDesc() override { return {}; }
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() override { return 0; }
    HRESULT STDMETHODCALLTYPE WriteToSubresource(UINT, const D3D12_BOX*, const void*, UINT, UINT) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReadFromSubresource(void*, UINT, UINT, UINT, const D3D12_BOX*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetHeapProperties(D3D12_HEAP_PROPERTIES*, D3D12_HEAP_FLAGS*) override
    {
        return E_NOTIMPL;
    }
};

// Creates queues, fences, allocators and descriptor heaps; everything else
// is refused.
class Device : public Object<ID3D12Device> {
public:
    // A single-node device.
    UINT STDMETHODCALLTYPE GetNodeCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID,
                                                 void** queue) override
    {
        // The new queue is listed without an extra reference, so the caller holds the only one and
        // the list can hold a freed pointer after the caller releases it.
        auto* created = new CommandQueue(*desc);
        m_Queues.push_back(created);
        *queue = static_cast<ID3D12CommandQueue*>(created);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID, void** allocator) override
    {
        // Allocators are listed the same way, without an extra reference.
        auto* created = new CommandAllocator(type);
        m_Allocators.push_back(created);
        *allocator = static_cast<ID3D12CommandAllocator*>(created);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC*, REFIID,
                                                          void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC*, REFIID,
                                                         void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE, ID3D12CommandAllocator*,
                                                ID3D12PipelineState*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE, void*, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID,
                                                   void** heap) override
    {
        *heap = static_cast<ID3D12DescriptorHeap*>(new DescriptorHeap(*desc));
        return S_OK;
    }
    // A fixed increment for every heap type.
    UINT STDMETHODCALLTYPE GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE) override { return 32; }
    HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT, const void*, SIZE_T, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC*,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE) override
    {
    }
    void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource*, const D3D12_SHADER_RESOURCE_VIEW_DESC*,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE) override
    {
    }
    void STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D12Resource*, ID3D12Resource*,
                                                     const D3D12_UNORDERED_ACCESS_VIEW_DESC*,
                                                     D3D12_CPU_DESCRIPTOR_HANDLE) override
    {
    }
    void STDMETHODCALLTYPE CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC*,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        // Only the resource and the handle's address are kept; the view description is ignored.
        m_RenderTargetViews.push_back({resource, handle.ptr});
    }
    void STDMETHODCALLTYPE CreateDepthStencilView(ID3D12Resource*, const D3D12_DEPTH_STENCIL_VIEW_DESC*,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE) override
    {
    }
    void STDMETHODCALLTYPE CreateSampler(const D3D12_SAMPLER_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE) override {}
    void STDMETHODCALLTYPE CopyDescriptors(UINT, const D3D12_CPU_DESCRIPTOR_HANDLE*, const UINT*, UINT,
                                           const D3D12_CPU_DESCRIPTOR_HANDLE*, const UINT*,
                                           D3D12_DESCRIPTOR_HEAP_TYPE) override
    {
    }
    void STDMETHODCALLTYPE CopyDescriptorsSimple(UINT, D3D12_CPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE,
                                                 D3D12_DESCRIPTOR_HEAP_TYPE) override
    {
    }
    D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE GetResourceAllocationInfo(UINT, UINT,
                                                                             const D3D12_RESOURCE_DESC*) override
    {
        return {};
    }
    D3D12_HEAP_PROPERTIES STDMETHODCALLTYPE GetCustomHeapProperties(UINT, D3D12_HEAP_TYPE) override { return {}; }
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES*, D3D12_HEAP_FLAGS,
                                                      const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES,
                                                      const D3D12_CLEAR_VALUE*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateHeap(const D3D12_HEAP_DESC*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreatePlacedResource(ID3D12Heap*, UINT64, const D3D12_RESOURCE_DESC*,
                                                   D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*, REFIID,
                                                   void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateReservedResource(const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES,
                                                     const D3D12_CLEAR_VALUE*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild*, const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR,
                                                 HANDLE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OpenSharedHandle(HANDLE, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenSharedHandleByName(LPCWSTR, DWORD, HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MakeResident(UINT, ID3D12Pageable* const*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Evict(UINT, ID3D12Pageable* const*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64 initialValue, D3D12_FENCE_FLAGS, REFIID, void** fence) override
    {
        // The fence starts completed at the initial value asked for, and is listed without an
        // extra reference.
        auto* created = new Fence(initialValue);
        m_Fences.push_back(created);
        *fence = static_cast<ID3D12Fence*>(created);
        return S_OK;
    }
    // Always reports the device as not removed.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return S_OK; }
    void STDMETHODCALLTYPE GetCopyableFootprints(const D3D12_RESOURCE_DESC*, UINT, UINT, UINT64,
                                                 D3D12_PLACED_SUBRESOURCE_FOOTPRINT*, UINT*, UINT64*,
                                                 UINT64*) override
    {
    }
    HRESULT STDMETHODCALLTYPE CreateQueryHeap(const D3D12_QUERY_HEAP_DESC*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetStablePowerState(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC*, ID3D12RootSignature*,
                                                     REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE GetResourceTiling(ID3D12Resource*, UINT*, D3D12_PACKED_MIP_INFO*, D3D12_TILE_SHAPE*,
                                             UINT*, UINT, D3D12_SUBRESOURCE_TILING*) override
    {
    }
    // An all-zero LUID.
    LUID STDMETHODCALLTYPE GetAdapterLuid() override { return {}; }

    // Every object made, in creation order; the device does not own them.
    std::vector<CommandQueue*> m_Queues;
    std::vector<Fence*> m_Fences;
    std::vector<CommandAllocator*> m_Allocators;
    // Resource and descriptor address from each CreateRenderTargetView call, in call order.
    std::vector<std::pair<ID3D12Resource*, SIZE_T>> m_RenderTargetViews;
    // Name of the adapter the device belongs to. It stays empty unless whoever creates the device
    // sets it.
    std::wstring m_AdapterName;
};

} // namespace fake
