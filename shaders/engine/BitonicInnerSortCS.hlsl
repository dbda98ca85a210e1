#include "BitonicInnerSort.hlsli"
