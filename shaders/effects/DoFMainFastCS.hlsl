// Tiles of nearly one depth: one blur with uniform ring weights.
#define DOF_MAIN_FAST
#include "DoFMain.hlsli"
