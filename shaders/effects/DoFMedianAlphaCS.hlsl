// The median of colour and, apart, of alpha.
#define DOF_MEDIAN_ALPHA
#include "DoFMedian.hlsli"
