// Births: each thread takes the next slot of the output and fills it from a
// randomly chosen spawn record, at the emitter.
#include "ParticleCommon.hlsli"

StructuredBuffer<ParticleSpawnData> g_ResetData : register(t0);
RWStructuredBuffer<ParticleMotion> g_OutputBuffer : register(u2);

[numthreads(64, 1, 1)]
void main(uint3 DTid : SV_DispatchThreadID)
{
    const uint slot = g_OutputBuffer.IncrementCounter();
    if (slot >= MaxParticles)
        return;

    // The CPU dispatches one group at most: RandIndex has an entry per thread.
    const uint s = RandIndex[DTid.x].x;
    const ParticleSpawnData r = g_ResetData[s];

    const float3 d = EmitPosW - LastEmitPosW;
    ParticleMotion p;
    p.Velocity = r.Velocity.x * EmitRightW + r.Velocity.y * EmitUpW + r.Velocity.z * EmitDirW +
                 d * EmitterVelocitySensitivity + EmitDirW * EmitSpeed;
    p.Position = EmitPosW - d * r.Random + r.SpreadOffset;
    p.Mass = r.Mass;
    p.Age = 0.0;
    p.Rotation = 0.0;
    p.ResetDataIndex = s;
    g_OutputBuffer[slot] = p;
}
