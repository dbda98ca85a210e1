// D3D12's layout of subresources in a buffer (GetCopyableFootprints): rows
// padded to 256 bytes, each subresource placed at a 512-byte boundary.
#pragma once
#include <d3d12.h>

namespace platform::d3d12 {

constexpr UINT64 kRowPitchAlignment = D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;         // 256
constexpr UINT64 kPlacementAlignment = D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT;    // 512

constexpr UINT64 AlignUp(UINT64 value, UINT64 alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Mip levels of a description, 0 meaning the full chain.
UINT16 ResolvedMipLevels(const D3D12_RESOURCE_DESC& desc);
// Array layers (1 for 3-D textures, whose DepthOrArraySize is a depth).
UINT ArrayLayers(const D3D12_RESOURCE_DESC& desc);
UINT SubresourceCount(const D3D12_RESOURCE_DESC& desc);

struct Subresource {
    UINT mip = 0;
    UINT layer = 0;
    UINT plane = 0;
};
Subresource DecomposeSubresource(const D3D12_RESOURCE_DESC& desc, UINT index);

// The same contract as ID3D12Device::GetCopyableFootprints; each output may be
// null. An unusable description fills the outputs with all-ones as D3D12 does.
void GetCopyableFootprints(const D3D12_RESOURCE_DESC& desc, UINT firstSubresource, UINT numSubresources,
                           UINT64 baseOffset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* numRows,
                           UINT64* rowSizes, UINT64* totalBytes);

} // namespace platform::d3d12
