// groupshared reduction and atomics: each group sums its 64 inputs in shared
// memory; group sums go to Sums, the grand total and maximum to Totals.
StructuredBuffer<uint> Input : register(t0);
RWStructuredBuffer<uint> Sums : register(u0);
RWByteAddressBuffer Totals : register(u1);

groupshared uint Partial[64];
groupshared uint GroupMax;

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID, uint3 group : SV_GroupID, uint lane : SV_GroupIndex)
{
    const uint value = Input[id.x];
    Partial[lane] = value;
    if (lane == 0)
        GroupMax = 0;
    GroupMemoryBarrierWithGroupSync();
    InterlockedMax(GroupMax, value);
    for (uint width = 32; width > 0; width >>= 1) {
        if (lane < width)
            Partial[lane] += Partial[lane + width];
        GroupMemoryBarrierWithGroupSync();
    }
    if (lane == 0) {
        Sums[group.x] = Partial[0];
        uint previous;
        Totals.InterlockedAdd(0, Partial[0], previous);
        Totals.InterlockedMax(4, GroupMax);
        Totals.InterlockedAdd(8, 1u, previous);
    }
}
