// Levels 3 and 5 of the reduced bloom chain.
#include "DownsampleBloom.hlsli"
