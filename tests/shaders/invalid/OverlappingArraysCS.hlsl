// Registers t8-t11 and t10 overlap: D3D would refuse this, glslang does not.
Texture2D<float4> Layers[4] : register(t8);
Texture2D<float4> Detail : register(t10);
RWTexture2D<float4> Target : register(u0);

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    Target[id.xy] = Layers[1][id.xy] + Detail[id.xy];
}
