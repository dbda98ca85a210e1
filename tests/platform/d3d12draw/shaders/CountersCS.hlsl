// UAV counters: every thread consumes one value, appends three times it and
// takes a slot with IncrementCounter.
ConsumeStructuredBuffer<uint> Input : register(u0);
AppendStructuredBuffer<uint> Output : register(u1);
RWStructuredBuffer<uint> Slots : register(u2);

[numthreads(16, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    const uint value = Input.Consume();
    Output.Append(value * 3u);
    const uint slot = Slots.IncrementCounter();
    Slots[slot] = id.x;
}
