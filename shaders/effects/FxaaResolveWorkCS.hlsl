// FXAA: rounds both item counts up to whole groups of pass 2 with padding
// items, writes the two indirect dispatch records and clears the counters for
// the next quadrant. One group of 64 threads, one padding slot each.
#include "FxaaCommon.hlsli"

RWByteAddressBuffer IndirectParameters : register(u0);
RWByteAddressBuffer WorkQueue : register(u1);
RWByteAddressBuffer WorkCounters : register(u2);

[numthreads(64, 1, 1)]
void main(uint GI : SV_GroupIndex)
{
    const uint2 counts = WorkCounters.Load2(0);
    const uint2 padded = (counts + 63) & ~63;
    if (counts.x + GI < padded.x)
        WorkQueue.Store(4 * (counts.x + GI), kPaddingItem);
    if (counts.y + GI < padded.y)
        WorkQueue.Store(4 * (LastQueueIndex - counts.y - GI), kPaddingItem);

    // Every thread has read the counts before thread 0 clears them.
    DeviceMemoryBarrierWithGroupSync();
    if (GI == 0) {
        IndirectParameters.Store(0, padded.x / 64);
        IndirectParameters.Store(12, padded.y / 64);
        WorkCounters.Store2(0, uint2(0, 0));
    }
}
