// The next frame's update covers every particle this frame appended.
ByteAddressBuffer g_ParticleInstance : register(t0);
RWByteAddressBuffer g_NumThreadGroups : register(u1);

[numthreads(1, 1, 1)]
void main()
{
    g_NumThreadGroups.Store(0, (g_ParticleInstance.Load(0) + 63) >> 6);
}
