// Marks each thread of each group of an indirect dispatch with its group.
RWStructuredBuffer<uint> Out : register(u0);

[numthreads(4, 1, 1)]
void main(uint3 id : SV_DispatchThreadID, uint3 group : SV_GroupID)
{
    Out[id.x + 16 * id.y] = group.x + 100u * group.y + 1u;
}
