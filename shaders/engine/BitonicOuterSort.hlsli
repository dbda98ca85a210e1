// One step of distance j (at least a tile) of the merge of blocks of k keys,
// through device memory: one compare pair per thread. Included by the 32-bit
// and the 64-bit (BITONIC_64BIT_KEYS) shader.
#ifndef BITONIC_OUTER_SORT_HLSLI
#define BITONIC_OUTER_SORT_HLSLI

#include "BitonicSortCommon.hlsli"

cbuffer CB1 : register(b1)
{
    uint k;
    uint j;
};

[numthreads(BITONIC_GROUP_SIZE, 1, 1)]
void main(uint3 dispatchId : SV_DispatchThreadID)
{
    const uint count = ListCount();
    const uint lower = LowerIndex(dispatchId.x, j);
    if (lower >= count)
        return;
    // A partner past the end is padding, which already sorts after the key.
    const uint upper = UpperIndex(lower, k, j);
    if (upper >= count)
        return;
    const SortKey a = LoadKey(lower);
    const SortKey b = LoadKey(upper);
    if (KeyLess(b, a)) {
        StoreKey(lower, b);
        StoreKey(upper, a);
    }
}

#endif
