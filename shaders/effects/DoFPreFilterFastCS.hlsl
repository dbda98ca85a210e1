// Tiles of nearly one depth: bilinear downsample, unweighted 3 x 3 prefilter.
#define DOF_PREFILTER_FAST
#include "DoFPreFilter.hlsli"
