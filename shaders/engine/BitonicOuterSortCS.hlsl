#include "BitonicOuterSort.hlsli"
