// Three targets at once, shaped as the scene's G-buffer writes them: colour
// with alpha, then two channels each into the normal and material targets.
struct PSIn
{
    float4 position : SV_Position;
    float3 worldPos : WorldPos;
    float2 texCoord : TexCoord0;
    float3 normal : Normal;
};

struct GBuffer
{
    float4 color : SV_Target0;
    float2 normal : SV_Target1;
    float2 material : SV_Target2;
};

GBuffer main(PSIn i)
{
    GBuffer g;
    g.color = float4(i.texCoord, 0.25f, 1.0f);
    g.normal = i.normal.xy;
    g.material = float2(i.normal.z, 0.0f);
    return g;
}
