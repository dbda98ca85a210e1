// The same formula over a Width x Height grid stored row by row; threads
// outside the grid in either direction write nothing.
cbuffer Params : register(b0)
{
    uint Width;
    uint Height;
    uint Scale;
};

Buffer<uint> Input : register(t0);
RWStructuredBuffer<uint> Output : register(u0);

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= Width || id.y >= Height)
        return;
    const uint i = id.y * Width + id.x;
    Output[i] = Input[i] * Scale + i;
}
