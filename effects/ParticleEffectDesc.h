// What the application tells the particle module about one effect: the
// emitter block the shaders read, and the ranges each particle slot's spawn
// record is drawn from.
#pragma once

#include <DirectXMath.h>

#include <cstdint>
#include <string>

// Spawn threads read one random spawn-record index each from this table.
constexpr uint32_t kParticleRandomIndexCount = 64;

// Constant buffer b2 of the particle shaders; its layout is fixed by them.
struct EmissionProperties {
    DirectX::XMFLOAT3 LastEmitPosW = {0.0f, 0.0f, 0.0f};
    float EmitSpeed = 1.0f;
    DirectX::XMFLOAT3 EmitPosW = {0.0f, 0.0f, 0.0f};
    float FloorHeight = -0.7f; // read by no shader: the floor is y = 0
    DirectX::XMFLOAT3 EmitDirW = {0.0f, 0.0f, 1.0f};
    float Restitution = 0.6f;
    DirectX::XMFLOAT3 EmitRightW = {1.0f, 0.0f, 0.0f};
    float EmitterVelocitySensitivity = 0.0f;
    DirectX::XMFLOAT3 EmitUpW = {0.0f, 1.0f, 0.0f};
    uint32_t MaxParticles = 500;
    DirectX::XMFLOAT3 Gravity = {0.0f, -5.0f, 0.0f};
    uint32_t TextureID = 0; // the sprite's texture-array slice, set by AddEffect
    DirectX::XMFLOAT3 EmissiveColor = {0.0f, 0.0f, 0.0f};
    float pad = 0.0f;
    // Only x is read: a spawn-record index, refilled every frame.
    DirectX::XMUINT4 RandIndex[kParticleRandomIndexCount] = {};
};
static_assert(sizeof(EmissionProperties) == 1136);

struct ParticleFloatRange {
    float Min;
    float Max;
};

struct ParticleColorRange {
    DirectX::XMFLOAT4 Lower;
    DirectX::XMFLOAT4 Upper;
};

struct ParticleEffectDesc {
    ParticleColorRange StartColorRange = {{0.8f, 0.8f, 1.0f, 1.0f}, {0.9f, 0.9f, 1.0f, 1.0f}};
    ParticleColorRange EndColorRange = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    EmissionProperties Emission;
    float SpawnRate = 200.0f; // per second
    ParticleFloatRange LifetimeRange = {1.0f, 2.0f}; // seconds
    ParticleFloatRange MassRange = {0.5f, 1.0f};
    // Start size min, start size max, end size min, end size max.
    DirectX::XMFLOAT4 SizeRange = {0.07f, 0.7f, 0.8f, 0.8f};
    // Half-extent of the random spawn offset per axis.
    DirectX::XMFLOAT3 SpawnSpread = {0.5f, 1.5f, 0.1f};
    std::wstring SpriteTexturePath = L"Resources/Textures/sparkTex.dds";
    float EffectDuration = 20.0f; // seconds until the system is retired
    // Horizontal speed min, max, vertical speed min, max.
    DirectX::XMFLOAT4 VelocityRange = {0.5f, 3.0f, -0.5f, 3.0f};
};
