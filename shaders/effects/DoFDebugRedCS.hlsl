// Work-queue tiles.
#define DEBUG_TILE_COLOR float3(1.0, 0.0, 0.0)
#include "DoFDebugTiles.hlsli"
