// Sorts each tile of keys completely; the merges of tiles follow. Included
// by the 32-bit and the 64-bit (BITONIC_64BIT_KEYS) shader.
#ifndef BITONIC_PRE_SORT_HLSLI
#define BITONIC_PRE_SORT_HLSLI

#include "BitonicSortCommon.hlsli"

[numthreads(BITONIC_GROUP_SIZE, 1, 1)]
void main(uint3 groupId : SV_GroupID, uint groupIndex : SV_GroupIndex)
{
    const uint count = ListCount();
    const uint tileStart = groupId.x * BITONIC_TILE_SIZE;
    LoadTile(tileStart, groupIndex, count);
    for (uint k = 2; k <= BITONIC_TILE_SIZE; k <<= 1) {
        for (uint j = k / 2; j > 0; j >>= 1)
            SortTileStep(groupIndex, k, j);
    }
    StoreTile(tileStart, groupIndex, count);
}

#endif
