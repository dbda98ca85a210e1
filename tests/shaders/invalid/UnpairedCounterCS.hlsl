// The buffer is only used through its counter, so glslang drops it and
// leaves a counter with no UAV to pair with.
RWStructuredBuffer<uint> Slots : register(u3, space1);
RWByteAddressBuffer Out : register(u0);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    Out.Store(id.x * 4, Slots.IncrementCounter());
}
