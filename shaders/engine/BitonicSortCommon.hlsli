// Register layout of the "Bitonic Sort" root signature and the key access the
// sort shaders share. The list is sorted ascending in place; its length is
// read from the counter buffer, and positions past it act as NullItem keys,
// which must compare at least as large as every real key.
//
// Every merge step compares in the same direction (the first step of a merge
// mirrors the block rather than flipping the order of alternate blocks), so
// a padding position only ever pairs as the upper element and is never
// written: no real key moves past the list's end.
#ifndef BITONIC_SORT_COMMON_HLSLI
#define BITONIC_SORT_COMMON_HLSLI

#include "BitonicSortLayout.hlsli"

cbuffer CB0 : register(b0)
{
    uint CounterOffset;
    uint NullItem;
};

ByteAddressBuffer g_CounterBuffer : register(t0);
RWByteAddressBuffer g_SortBuffer : register(u0);

#ifdef BITONIC_64BIT_KEYS
// The high word (y) is compared first.
typedef uint2 SortKey;
SortKey NullKey() { return uint2(NullItem, NullItem); }
SortKey LoadKey(uint index) { return g_SortBuffer.Load2(index * 8); }
void StoreKey(uint index, SortKey key) { g_SortBuffer.Store2(index * 8, key); }
bool KeyLess(SortKey a, SortKey b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }
#else
typedef uint SortKey;
SortKey NullKey() { return NullItem; }
SortKey LoadKey(uint index) { return g_SortBuffer.Load(index * 4); }
void StoreKey(uint index, SortKey key) { g_SortBuffer.Store(index * 4, key); }
bool KeyLess(SortKey a, SortKey b) { return a < b; }
#endif

uint ListCount() { return g_CounterBuffer.Load(CounterOffset); }

SortKey LoadKeyOrNull(uint index, uint count) { return index < count ? LoadKey(index) : NullKey(); }

// The lower position of compare pair `t` in a step of distance j (a power of
// two): t with a zero bit inserted at log2(j).
uint LowerIndex(uint t, uint j) { return ((t & ~(j - 1)) << 1) | (t & (j - 1)); }

// Its partner: the mirrored position on the first step of a merge of blocks
// of k, the one j above it on the later steps.
uint UpperIndex(uint lower, uint k, uint j) { return j == k / 2 ? lower ^ (k - 1) : lower + j; }

// One tile sorted or merged in group-shared memory, two keys per thread.
groupshared SortKey gs_SortKeys[BITONIC_TILE_SIZE];

void LoadTile(uint tileStart, uint groupIndex, uint count)
{
    gs_SortKeys[groupIndex] = LoadKeyOrNull(tileStart + groupIndex, count);
    gs_SortKeys[groupIndex + BITONIC_GROUP_SIZE] = LoadKeyOrNull(tileStart + groupIndex + BITONIC_GROUP_SIZE, count);
    GroupMemoryBarrierWithGroupSync();
}

void StoreTile(uint tileStart, uint groupIndex, uint count)
{
    if (tileStart + groupIndex < count)
        StoreKey(tileStart + groupIndex, gs_SortKeys[groupIndex]);
    if (tileStart + groupIndex + BITONIC_GROUP_SIZE < count)
        StoreKey(tileStart + groupIndex + BITONIC_GROUP_SIZE, gs_SortKeys[groupIndex + BITONIC_GROUP_SIZE]);
}

void SortTileStep(uint groupIndex, uint k, uint j)
{
    const uint lower = LowerIndex(groupIndex, j);
    const uint upper = UpperIndex(lower, k, j);
    const SortKey a = gs_SortKeys[lower];
    const SortKey b = gs_SortKeys[upper];
    if (KeyLess(b, a)) {
        gs_SortKeys[lower] = b;
        gs_SortKeys[upper] = a;
    }
    GroupMemoryBarrierWithGroupSync();
}

#endif
