// ID3D12CommandQueue: one stream of the device's queue scheduler. Direct,
// compute and copy queues all run on the device's single Vulkan queue.
#pragma once
#include "d3d12/DeviceChild.h"

namespace platform::d3d12 {

// Built only through Create, because the constructor is private; it holds the description it was
// created with and its scheduler stream index.
class CommandQueue final
    : public DeviceChild<ID3D12CommandQueue, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable> {
public:
    static HRESULT Create(Device* device, const D3D12_COMMAND_QUEUE_DESC& desc, CommandQueue** out);

    void STDMETHODCALLTYPE UpdateTileMappings(ID3D12Resource*, UINT, const D3D12_TILED_RESOURCE_COORDINATE*,
                                              const D3D12_TILE_REGION_SIZE*, ID3D12Heap*, UINT,
                                              const D3D12_TILE_RANGE_FLAGS*, const UINT*, const UINT*,
                                              D3D12_TILE_MAPPING_FLAGS) override {}
    void STDMETHODCALLTYPE CopyTileMappings(ID3D12Resource*, const D3D12_TILED_RESOURCE_COORDINATE*, ID3D12Resource*,
                                            const D3D12_TILED_RESOURCE_COORDINATE*, const D3D12_TILE_REGION_SIZE*,
                                            D3D12_TILE_MAPPING_FLAGS) override {}
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override;
    void STDMETHODCALLTYPE SetMarker(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* fence, UINT64 value) override;
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence* fence, UINT64 value) override;
    HRESULT STDMETHODCALLTYPE GetTimestampFrequency(UINT64* frequency) override;
    HRESULT STDMETHODCALLTYPE GetClockCalibration(UINT64* gpuTimestamp, UINT64* cpuTimestamp) override;
    // Returns the stored copy of the whole description, including Priority, Flags and NodeMask,
    // which Create copies but never checks.
    D3D12_COMMAND_QUEUE_DESC STDMETHODCALLTYPE GetDesc() override { return m_desc; }

    // Index returned by Scheduler().AddStream() in Create; ExecuteCommandLists, Signal and Wait
    // all pass it to the scheduler.
    uint32_t Stream() const { return m_stream; }

private:
    explicit CommandQueue(Device* device) : DeviceChild(device) {}

    // Copied whole in Create after only its Type has been validated.
    D3D12_COMMAND_QUEUE_DESC m_desc{};
    // Stays 0 until Create assigns the stream taken from the scheduler.
    uint32_t m_stream = 0;
};

} // namespace platform::d3d12
