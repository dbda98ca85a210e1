// Bloom extraction without HDR processing: the threshold applies to the
// colour as it is.
#include "BloomExtract.hlsli"
