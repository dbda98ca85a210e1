// The frame's sprite count as the instance count of a four-vertex draw, and
// as a dispatch over the sprites.
#include "ParticleCommon.hlsli"

ByteAddressBuffer g_FinalInstanceCounter : register(t0);
// Only its size is read: appends past it were dropped.
StructuredBuffer<ParticleVertex> g_VertexBuffer : register(t1);
RWByteAddressBuffer g_NumThreadGroups : register(u0);
RWByteAddressBuffer g_DrawIndirectArgs : register(u1);

[numthreads(1, 1, 1)]
void main()
{
    uint capacity, stride;
    g_VertexBuffer.GetDimensions(capacity, stride);
    const uint count = min(g_FinalInstanceCounter.Load(0), capacity);
    g_DrawIndirectArgs.Store(4, count);
    g_NumThreadGroups.Store3(0, uint3((count + 63) >> 6, 1, 1));
}
