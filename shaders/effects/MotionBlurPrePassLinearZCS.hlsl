// The combined prep and velocity pass over linear depth; CurToPrevXForm
// carries the difference.
#include "MotionBlurPrePass.hlsli"
