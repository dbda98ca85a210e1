// Unpacks "Post Effects Buffer" into "Main Color Buffer" where the passes
// could not load the colour in place.
#include "ToneMapCommon.hlsli"

Texture2D<uint> PostBuffer : register(t0);
[[spv::format_r11fg11fb10f]] RWTexture2D<float3> SceneColor : register(u0);

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    SceneColor[id.xy] = UnpackR11G11B10(PostBuffer[id.xy]);
}
