// The same matrix under #pragma pack_matrix(row_major): a plain float4x4
// then reads as row_major.
#pragma pack_matrix(row_major)

cbuffer Transforms : register(b0)
{
    float4x4 Packed;
    float3 Point;
};

RWStructuredBuffer<float4> Out : register(u0);

[numthreads(1, 1, 1)]
void main()
{
    Out[0] = mul(float4(Point, 1.0f), Packed);
}
