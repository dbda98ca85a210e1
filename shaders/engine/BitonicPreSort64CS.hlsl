#define BITONIC_64BIT_KEYS 1
#include "BitonicPreSort.hlsli"
