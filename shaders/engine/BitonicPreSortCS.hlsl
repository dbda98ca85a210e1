#include "BitonicPreSort.hlsli"
