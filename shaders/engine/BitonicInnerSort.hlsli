// The steps of a merge that stay within one tile (distances below the tile
// size); the merge is wider than a tile, so none mirrors. Included by the
// 32-bit and the 64-bit (BITONIC_64BIT_KEYS) shader.
#ifndef BITONIC_INNER_SORT_HLSLI
#define BITONIC_INNER_SORT_HLSLI

#include "BitonicSortCommon.hlsli"

[numthreads(BITONIC_GROUP_SIZE, 1, 1)]
void main(uint3 groupId : SV_GroupID, uint groupIndex : SV_GroupIndex)
{
    const uint count = ListCount();
    const uint tileStart = groupId.x * BITONIC_TILE_SIZE;
    LoadTile(tileStart, groupIndex, count);
    for (uint j = BITONIC_TILE_SIZE / 2; j > 0; j >>= 1)
        SortTileStep(groupIndex, 0, j);
    StoreTile(tileStart, groupIndex, count);
}

#endif
