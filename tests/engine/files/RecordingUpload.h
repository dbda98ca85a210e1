// Stands in for the recorder's texture upload: remembers what the DDS
// reader handed over, and can be told to fail.
#pragma once

#include <d3d12.h>

#include <vector>

namespace upload {

struct Call {
    ID3D12Resource* resource;
    D3D12_RESOURCE_STATES usageState;
    std::vector<D3D12_SUBRESOURCE_DATA> records;
};

inline std::vector<Call> Calls;
inline bool Fail = false;

} // namespace upload
