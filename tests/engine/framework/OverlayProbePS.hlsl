// Draws every other pixel of the bound target, the other half from frame to
// frame, green where the viewport maps the pixel where a viewport of
// TargetSize at the origin with depths 0 to 1 would, red elsewhere.
cbuffer ProbeConstants : register(b0)
{
    float2 TargetSize;
    uint Parity;
}

float4 main(float4 position : SV_Position, float2 texCoord : TexCoord0) : SV_Target0
{
    const uint2 pixel = uint2(position.xy);
    if (((pixel.x + pixel.y + Parity) & 1u) == 0u)
        discard;
    const float2 error = abs(texCoord * TargetSize - position.xy);
    // The vertices sit at depth 0.5, which stays 0.5 over depths 0 to 1.
    const bool mapped = all(error < 0.25) && abs(position.z - 0.5) < 0.001;
    return mapped ? float4(0.0, 1.0, 0.0, 1.0) : float4(1.0, 0.0, 0.0, 1.0);
}
