// Writes the dispatch records of one sort from the list's length: record 0
// pre-sorts the tiles; merge level L (blocks of k = 2 * tile size << L) then
// has L + 1 outer steps (j = k / 2 down to the tile size) and one inner
// step, from record 1 + L * (L + 3) / 2 on. Levels the list does not need
// dispatch no groups.
#include "BitonicSortLayout.hlsli"

cbuffer CB0 : register(b0)
{
    uint CounterOffset;
    uint NullItem;
};

cbuffer CB1 : register(b1)
{
    uint MaxIterations;
};

ByteAddressBuffer g_CounterBuffer : register(t0);
RWByteAddressBuffer g_IndirectArgsBuffer : register(u0);

static const uint kRecordBytes = 12;

void StoreDispatch(uint record, uint groups)
{
    g_IndirectArgsBuffer.Store3(record * kRecordBytes, uint3(groups, 1, 1));
}

[numthreads(32, 1, 1)]
void main(uint groupIndex : SV_GroupIndex)
{
    const uint count = g_CounterBuffer.Load(CounterOffset);
    const uint tiles = (count + BITONIC_TILE_SIZE - 1) / BITONIC_TILE_SIZE;
    if (groupIndex == 0)
        StoreDispatch(0, tiles);

    const uint level = groupIndex;
    if (level >= min(MaxIterations, BITONIC_MAX_LEVELS))
        return;

    const uint k = (2 * BITONIC_TILE_SIZE) << level;
    const uint paddedCount = count <= 1 ? 1 : 2u << firstbithigh(count - 1);
    const bool needed = count > k / 2;
    // One thread per compare pair of the padded list.
    const uint outerGroups = needed ? paddedCount / (2 * BITONIC_GROUP_SIZE) : 0;
    const uint innerGroups = needed ? tiles : 0;

    const uint first = 1 + level * (level + 3) / 2;
    for (uint step = 0; step <= level; ++step)
        StoreDispatch(first + step, outerGroups);
    StoreDispatch(first + level + 1, innerGroups);
}
