// Records and constants that the particle shaders share with the CPU; their
// layouts are checked against the C++ records at build time.

struct ParticleSpawnData
{
    float AgeRate;
    float RotationSpeed;
    float StartSize;
    float EndSize;
    float3 Velocity;
    float Mass;
    float3 SpreadOffset;
    float Random;
    float4 StartColor;
    float4 EndColor;
};

struct ParticleMotion
{
    float3 Position;
    float Mass;
    float3 Velocity;
    float Age;
    float Rotation;
    uint ResetDataIndex;
};

struct ParticleVertex
{
    float3 Position;
    float4 Color;
    float Size;
    uint TextureID;
};

cbuffer EmissionProperties : register(b2)
{
    float3 LastEmitPosW;
    float EmitSpeed;
    float3 EmitPosW;
    float FloorHeight;
    float3 EmitDirW;
    float Restitution;
    float3 EmitRightW;
    float EmitterVelocitySensitivity;
    float3 EmitUpW;
    uint MaxParticles;
    float3 Gravity;
    uint TextureID;
    float3 EmissiveColor;
    float pad;
    uint4 RandIndex[64];
};
