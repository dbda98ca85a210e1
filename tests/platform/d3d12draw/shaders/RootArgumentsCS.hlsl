// What one dispatch was given: its root CBV, its root constants and the
// first element behind its table, written to the dispatch's own slot.
cbuffer Draw : register(b0)
{
    uint4 Value;
};

cbuffer Root : register(b1)
{
    uint RootValue;
    uint Slot;
};

StructuredBuffer<uint> Table : register(t0);
RWStructuredBuffer<uint> Out : register(u0);

[numthreads(1, 1, 1)]
void main()
{
    Out[Slot * 3 + 0] = Value.x;
    Out[Slot * 3 + 1] = RootValue;
    Out[Slot * 3 + 2] = Table[0];
}
