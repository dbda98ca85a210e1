// Levels 2 to 5 of the high-quality bloom chain.
#define BLOOM_DOWNSAMPLE_FOUR
#include "DownsampleBloom.hlsli"
