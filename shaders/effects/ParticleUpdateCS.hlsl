// One step of the live particles: age them, move them under gravity with a
// bounce off the floor y = 0, append the survivors to the output and a
// sprite vertex for each.
#include "ParticleCommon.hlsli"

StructuredBuffer<ParticleSpawnData> g_ResetData : register(t0);
StructuredBuffer<ParticleMotion> g_InputBuffer : register(t1);
// The input's append counter: the groups cover more threads than it holds,
// and past it lie particles of earlier frames.
ByteAddressBuffer g_InputCounter : register(t2);
RWStructuredBuffer<ParticleVertex> g_VertexBuffer : register(u0);
RWStructuredBuffer<ParticleMotion> g_OutputBuffer : register(u2);

cbuffer CB0 : register(b0)
{
    float gElapsedTime;
};

[numthreads(64, 1, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    const uint t = DTid.x;
    if (t >= min(g_InputCounter.Load(0), MaxParticles))
        return;

    const float dt = gElapsedTime;
    const ParticleMotion p = g_InputBuffer[t];
    const ParticleSpawnData r = g_ResetData[p.ResetDataIndex];

    const float age = p.Age + dt * r.AgeRate;
    if (age >= 1.0)
        return;

    const uint slot = g_OutputBuffer.IncrementCounter();
    if (slot >= MaxParticles)
        return;

    // The part of the step before the particle reaches the floor.
    float tau = dt;
    if (p.Position.y > 0.0 && p.Velocity.y < 0.0)
        tau = min(p.Position.y / -p.Velocity.y, dt);

    const float3 a = p.Mass * Gravity;
    float3 position = p.Position + p.Velocity * tau;
    float3 velocity = p.Velocity + a * tau;

    const float rho = dt - tau;
    if (rho > 0.0) {
        const float3 bounced = float3(velocity.x, -velocity.y, velocity.z) * Restitution;
        position += bounced * rho;
        velocity = bounced + a * rho;
    }

    ParticleMotion next;
    next.Position = position;
    next.Mass = p.Mass;
    next.Velocity = velocity;
    next.Age = age;
    next.Rotation = p.Rotation;
    next.ResetDataIndex = p.ResetDataIndex;
    g_OutputBuffer[slot] = next;

    // Fades in to about 1 at a third of the life and out to 0 at its end.
    const float fade = 6.7 * age * (1.0 - age) * (1.0 - age);
    ParticleVertex v;
    v.Position = position;
    v.Color = (r.StartColor + age * (r.EndColor - r.StartColor)) * fade;
    v.Size = r.StartSize + age * (r.EndSize - r.StartSize);
    v.TextureID = TextureID;

    // Systems share the vertex buffer: a sum of capacities above its size
    // loses the excess sprites.
    uint capacity, stride;
    g_VertexBuffer.GetDimensions(capacity, stride);
    const uint vertex = g_VertexBuffer.IncrementCounter();
    if (vertex < capacity)
        g_VertexBuffer[vertex] = v;
}
