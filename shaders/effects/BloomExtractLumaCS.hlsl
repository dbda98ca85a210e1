// Bloom extraction of the HDR path, which also fills "Luma Buffer" so that
// the exposure update needs no luma pass of its own.
#define BLOOM_WRITE_LUMA
#include "BloomExtract.hlsli"
