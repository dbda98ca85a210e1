// Work-queue tiles: depth-aware downsample and 3 x 3 prefilter.
#include "DoFPreFilter.hlsli"
