// An integer render-target output.
uint4 main(float4 position : SV_Position) : SV_Target0
{
    return uint4(position);
}
