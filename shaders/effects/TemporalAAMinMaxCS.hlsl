// The per-channel minimum and maximum of each pixel's 3 x 3 neighbourhood.
Texture2D<float3> InColor : register(t0);
RWTexture2D<float3> OutMin : register(u0);
RWTexture2D<float3> OutMax : register(u1);

[numthreads(8, 8, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    uint width, height;
    InColor.GetDimensions(width, height);
    const int2 lastTexel = int2(width, height) - 1;
    float3 low = InColor[DTid.xy];
    float3 high = low;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            const float3 color = InColor[clamp(int2(DTid.xy) + int2(x, y), 0, lastTexel)];
            low = min(low, color);
            high = max(high, color);
        }
    OutMin[DTid.xy] = low;
    OutMax[DTid.xy] = high;
}
