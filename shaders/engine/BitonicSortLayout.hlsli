// Sizes the sort's shaders and its recorder share (engine/graphics/BitonicSort.cpp).
#ifndef BITONIC_SORT_LAYOUT_HLSLI
#define BITONIC_SORT_LAYOUT_HLSLI

// Keys sorted in group-shared memory by one group, and its thread count.
#define BITONIC_TILE_SIZE 2048
#define BITONIC_GROUP_SIZE 1024
// Merge levels (k = 2 * tile size << level) that fit 32-bit positions.
#define BITONIC_MAX_LEVELS 19

#endif
