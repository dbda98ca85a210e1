// The vertex-to-pixel interface of the sky pass.
#ifndef SKY_COMMON_HLSLI
#define SKY_COMMON_HLSLI

struct SkyVertex
{
    float4 position : SV_Position;
    // The sphere point, measured from the world origin, not from the eye.
    float3 direction : POSITION;
};

#endif
