// One matrix, stored row by row, read through each HLSL packing and used on
// both sides of mul.
cbuffer Transforms : register(b0)
{
    float4x4 Plain;
    row_major float4x4 Rows;
    column_major float4x4 Columns;
    float3 Point;
};

RWStructuredBuffer<float4> Out : register(u0);

[numthreads(1, 1, 1)]
void main()
{
    const float4 p = float4(Point, 1.0f);
    Out[0] = mul(p, Plain);
    Out[1] = mul(Plain, p);
    Out[2] = mul(p, Rows);
    Out[3] = mul(Rows, p);
    Out[4] = mul(p, Columns);
    Out[5] = Rows[1];
    Out[6] = Plain[1];
    Out[7] = float4(Rows._m01, Rows._m10, Plain._m01, Plain._m10);
}
