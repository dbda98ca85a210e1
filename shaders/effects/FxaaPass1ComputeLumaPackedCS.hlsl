// FXAA pass 1, luma computed from the packed colour words and written to "Luminance".
#define PACKED_COLOR
#include "FxaaPass1.hlsli"
