// Sorts each tile of 64-bit keys completely; the merges of tiles follow.
#define BITONIC_64BIT_KEYS 1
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
