// The smallest bloom level, blurred on its own.
#include "BloomBlur.hlsli"

Texture2D<float3> InputBuf : register(t0);

float3 ApronValue(int2 texel)
{
    // Outside the level the load gives 0.
    return InputBuf.Load(int3(texel, 0));
}

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID, uint3 DTid : SV_DispatchThreadID,
          uint GI : SV_GroupIndex)
{
    StoreApronBlock(GTid, ApronValue(ApronTexel(Gid, GTid, 0, 0)), ApronValue(ApronTexel(Gid, GTid, 1, 0)),
                    ApronValue(ApronTexel(Gid, GTid, 0, 1)), ApronValue(ApronTexel(Gid, GTid, 1, 1)));
    BlurTile(GI, GTid, DTid);
}
