// A structured buffer, a counted UAV in space 1 and a root-constant block.
struct Item
{
    float4 value;
    uint id;
    uint3 pad;
};

StructuredBuffer<Item> Items : register(t0);
RWStructuredBuffer<uint> Selected : register(u0, space1);

cbuffer Params : register(b0)
{
    uint Count;
    float Threshold;
};

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= Count || Items[id.x].value.x <= Threshold)
        return;
    const uint slot = Selected.IncrementCounter();
    Selected[slot] = Items[id.x].id;
}
