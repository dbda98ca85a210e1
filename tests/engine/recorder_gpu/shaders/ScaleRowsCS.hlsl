// out[i] = in[i] * Scale + i over a count that need not fill the last group.
cbuffer Params : register(b0)
{
    uint Count;
    uint Scale;
};

StructuredBuffer<uint> Input : register(t0);
RWByteAddressBuffer Output : register(u0);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= Count)
        return;
    Output.Store(id.x * 4, Input[id.x] * Scale + id.x);
}
