// Append, Consume and a counted RWStructuredBuffer in space 1, and one
// counted buffer in space 0: every hidden counter must leave set 0 binding 0.
struct Item
{
    float3 position;
    uint id;
};

AppendStructuredBuffer<Item> Output : register(u1, space1);
ConsumeStructuredBuffer<Item> Input : register(u2, space1);
RWStructuredBuffer<uint> Slots : register(u3, space1);
RWStructuredBuffer<uint> Histogram : register(u5);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    Item item = Input.Consume();
    Output.Append(item);
    const uint slot = Slots.IncrementCounter();
    Slots[slot] = item.id;
    const uint bucket = Histogram.DecrementCounter();
    Histogram[bucket] = id.x;
}
