struct PSIn
{
    float4 position : SV_Position;
    nointerpolation uint2 tag : TAG;
};

uint2 main(PSIn i) : SV_Target
{
    return i.tag;
}
