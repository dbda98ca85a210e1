#include "GraphCommon.hlsli"

float4 main(GraphVertex input) : SV_Target0
{
    return input.Color;
}
