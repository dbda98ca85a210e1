// Occlusion of a level from its plain down-sized depth.
#include "SsaoOcclusion.hlsli"
