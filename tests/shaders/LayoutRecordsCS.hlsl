// Records shared with C++ (see LayoutCheckTests.cpp): members are declared so
// that HLSL constant packing and the structured packing agree with the C++ layout.
cbuffer SimulationConstants : register(b0)
{
    float4x4 ViewProjection;
    float3 Gravity;
    float DeltaTime;
    float2 Bounds;
    uint ParticleCount;
    float Pad;
    float4 Colors[2];
};

struct Particle
{
    float3 position;
    float age;
    float3 velocity;
    uint flags;
};

RWStructuredBuffer<Particle> Particles : register(u0);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= ParticleCount)
        return;
    Particle p = Particles[id.x];
    p.velocity += Gravity * DeltaTime;
    p.position = clamp(p.position + p.velocity * DeltaTime, -Bounds.x, Bounds.y);
    p.position = mul(ViewProjection, float4(p.position, 1.0)).xyz + Colors[p.flags & 1].xyz;
    p.age += DeltaTime;
    Particles[id.x] = p;
}
