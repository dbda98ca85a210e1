// Debug view of the light grid: each tile from green (no light) to red (32
// lights or more listed in its header).
#include "SceneLighting.hlsli"

float3 main(ModelVSOutput input) : SV_Target0
{
    const uint2 tile = uint2(input.position.xy * InvTileDim.xy);
    const uint header = lightGrid.Load((tile.y * TileCount.x + tile.x) * kTileBytes);
    const float count = float((header & 0xFF) + ((header >> 8) & 0xFF) + ((header >> 16) & 0xFF));
    return float3(count / 32.0, 1.0 - count / 32.0, 0.0);
}
