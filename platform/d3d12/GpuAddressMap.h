// GPU virtual addresses of buffers. The layer hands them out itself (64 KiB
// aligned, never reused) and maps any address inside a buffer back to the
// buffer and the offset.
#pragma once
#include <d3d12.h>

#include <map>
#include <shared_mutex>

namespace platform::d3d12 {

class Resource;

class GpuAddressMap {
public:
    static constexpr UINT64 kBase = UINT64(1) << 40;
    static constexpr UINT64 kAlignment = D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT; // 64 KiB

    D3D12_GPU_VIRTUAL_ADDRESS Allocate(Resource* resource, UINT64 size);
    void Free(D3D12_GPU_VIRTUAL_ADDRESS address);
    // Null when no live buffer contains the address.
    Resource* Find(D3D12_GPU_VIRTUAL_ADDRESS address, UINT64* offset) const;

private:
    struct Range {
        UINT64 size;
        Resource* resource;
    };
    mutable std::shared_mutex m_mutex;
    std::map<UINT64, Range> m_ranges;
    UINT64 m_next = kBase;
};

} // namespace platform::d3d12
