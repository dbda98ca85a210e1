// One table-bound read and write per thread: the dispatch benchmark's shader.
StructuredBuffer<uint> Input : register(t0);
RWStructuredBuffer<uint> Output : register(u0);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    Output[id.x] = Input[id.x] + 1u;
}
