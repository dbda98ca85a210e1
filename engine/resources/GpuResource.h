// Base of every GPU object the engine tracks: the resource and the state the
// recorders' barrier logic reads and writes.
#pragma once

#include <d3d12.h>
#include <wrl/client.h>

#include <cstdint>

constexpr D3D12_RESOURCE_STATES kNoPendingTransition = static_cast<D3D12_RESOURCE_STATES>(-1);

class GpuResource {
    friend class CommandRecorder;

public:
    GpuResource() = default;
    GpuResource(ID3D12Resource* resource, D3D12_RESOURCE_STATES currentState)
        : m_pResource(resource), m_UsageState(currentState)
    {
    }

    // Releases the resource; states and views stay as they are.
    virtual void Destroy()
    {
        m_pResource = nullptr;
        m_GpuVirtualAddress = 0;
    }

    ID3D12Resource* GetResource() const { return m_pResource.Get(); }
    D3D12_GPU_VIRTUAL_ADDRESS GetGpuVirtualAddress() const { return m_GpuVirtualAddress; }
    D3D12_RESOURCE_STATES GetUsageState() const { return m_UsageState; }

protected:
    Microsoft::WRL::ComPtr<ID3D12Resource> m_pResource;
    D3D12_RESOURCE_STATES m_UsageState = D3D12_RESOURCE_STATE_COMMON;
    D3D12_RESOURCE_STATES m_TransitioningState = kNoPendingTransition;
    D3D12_GPU_VIRTUAL_ADDRESS m_GpuVirtualAddress = 0;
};
