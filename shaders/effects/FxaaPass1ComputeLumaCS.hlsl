// FXAA pass 1, luma computed from the colour and written to "Luminance".
#include "FxaaPass1.hlsli"
