// The median of colour; each texel keeps the alpha of the one it takes.
#include "DoFMedian.hlsli"
