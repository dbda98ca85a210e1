/*
 * Hands out increasing addresses from a bump pointer and keeps each range in a map ordered by
 * start. Find therefore needs only one upper_bound and one step back. Writers hold the mutex
 * exclusively; Find shares it.
 */
#include "d3d12/GpuAddressMap.h"
#include "d3d12/Footprints.h"

#include <mutex>

namespace platform::d3d12 {

D3D12_GPU_VIRTUAL_ADDRESS GpuAddressMap::Allocate(Resource* resource, UINT64 size)
{
    std::unique_lock lock(m_mutex);
    UINT64 address = m_next;
    // A zero size still advances by one aligned step, so every allocation gets a distinct address.
    m_next = AlignUp(address + (size ? size : 1), kAlignment);
    m_ranges.emplace(address, Range{size, resource});
    return address;
}

void GpuAddressMap::Free(D3D12_GPU_VIRTUAL_ADDRESS address)
{
    std::unique_lock lock(m_mutex);
    m_ranges.erase(address);
}

Resource* GpuAddressMap::Find(D3D12_GPU_VIRTUAL_ADDRESS address, UINT64* offset) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_ranges.upper_bound(address);
    if (it == m_ranges.begin())
        return nullptr;
    --it;
    UINT64 delta = address - it->first;
    // A zero-size range contains no address at all.
    if (delta >= it->second.size)
        return nullptr;
    if (offset)
        *offset = delta;
    return it->second.resource;
}

} // namespace platform::d3d12
