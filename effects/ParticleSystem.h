// One GPU-simulated emitter. Each frame the live particles of one state
// buffer age and move into the other, writing a sprite vertex each into the
// module's shared vertex buffer; then new particles are spawned from random
// spawn records, and the survivors' count becomes the next frame's indirect
// dispatch size. The CPU never reads a count back.
#pragma once

#include <DirectXMath.h>

#include <cstdint>

#include "effects/ParticleEffectDesc.h"
#include "engine/resources/GpuBuffer.h"

class ComputeRecorder;

// One per particle slot, drawn once when the system is created.
struct ParticleSpawnData {
    float AgeRate; // 1 / lifetime
    float RotationSpeed;
    float StartSize;
    float EndSize;
    DirectX::XMFLOAT3 Velocity; // emitter axes: x right, y up, z along the emit direction
    float Mass;
    DirectX::XMFLOAT3 SpreadOffset;
    float Random;
    DirectX::XMFLOAT4 StartColor;
    DirectX::XMFLOAT4 EndColor;
};
static_assert(sizeof(ParticleSpawnData) == 80);

// One live particle.
struct ParticleMotion {
    DirectX::XMFLOAT3 Position;
    float Mass;
    DirectX::XMFLOAT3 Velocity;
    float Age; // 0 at birth, dead at 1
    float Rotation;
    uint32_t ResetDataIndex; // its spawn record
};
static_assert(sizeof(ParticleMotion) == 40);

// One sprite of a surviving particle.
struct ParticleVertex {
    DirectX::XMFLOAT3 Position;
    DirectX::XMFLOAT4 Color;
    float Size;
    uint32_t TextureID;
};
static_assert(sizeof(ParticleVertex) == 36);

class ParticleSystem {
public:
    explicit ParticleSystem(const ParticleEffectDesc& desc);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Draws the spawn records from ParticleRng and creates the buffers.
    void CreateBuffers();

    // Records one frame. The caller has bound the "Particle Effects" root
    // signature with deltaT in root constant 0 and the sprite-vertex buffer
    // staged at u0.
    void Update(ComputeRecorder& recorder, float deltaT);

    const ParticleEffectDesc& GetDesc() const { return m_Desc; }
    float GetElapsedTime() const { return m_ElapsedTime; }
    uint32_t GetCurrentBuffer() const { return m_CurrentBuffer; }
    // The live particles after the last update; its counter holds how many
    // were appended, the dropped ones included.
    StructuredBuffer& GetLiveBuffer() { return m_StateBuffers[m_CurrentBuffer]; }
    StructuredBuffer& GetStateBuffer(uint32_t index) { return m_StateBuffers[index]; }
    StructuredBuffer& GetSpawnDataBuffer() { return m_SpawnDataBuffer; }
    IndirectArgsBuffer& GetDispatchIndirectArgs() { return m_DispatchIndirectArgs; }

private:
    StructuredBuffer m_StateBuffers[2];
    uint32_t m_CurrentBuffer = 0;
    StructuredBuffer m_SpawnDataBuffer;
    IndirectArgsBuffer m_DispatchIndirectArgs;
    ParticleEffectDesc m_Desc;
    float m_ElapsedTime = 0.0f;
};
