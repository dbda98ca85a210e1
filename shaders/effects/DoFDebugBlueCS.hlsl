// Fix-up-queue tiles.
#define DEBUG_TILE_COLOR float3(0.0, 0.0, 1.0)
#include "DoFDebugTiles.hlsli"
