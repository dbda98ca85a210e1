// The combined prep and velocity pass over the scene depth buffer.
#include "MotionBlurPrePass.hlsli"
