// The particle module: every particle system, the root signature and
// pipelines of their shaders, the sprite textures copied into one texture
// array, and the module-wide buffers. Each frame of parts 1 and 2 it
// simulates the active systems on the GPU; the sprite count they leave
// becomes the arguments of a sprite draw that nothing in the program issues.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "effects/ParticleEffectDesc.h"
#include "engine/framework/EngineTuning.h"

class ComputeRecorder;
class GpuResource;
class IndirectArgsBuffer;
class ParticleSystem;
class StructuredBuffer;

// The minimal-standard engine behind every spawn record and random index.
// The programs seed it from the random device at start; tests seed it
// themselves for repeatable systems.
extern std::minstd_rand ParticleRng;

namespace ParticleEffects {

constexpr uint32_t kInvalidEffect = 0xFFFFFFFFu;
constexpr uint32_t kSpriteSize = 64;
constexpr uint32_t kSpriteMipCount = 4;
constexpr uint32_t kMaxSpriteTextures = 16;
constexpr uint32_t kMaxSpriteVertices = 262144;

extern BoolVar Enable;
extern BoolVar PauseSimulation;
extern BoolVar SortSprites;
extern BoolVar TiledRendering;
extern EnumVar TiledSampleRate;
extern NumVar MipBias;
extern NumVar DynamicResolutionCutoff;

// Builds the root signature, the pipelines, the buffers sized for the
// largest render size and the sprite texture array.
void Initialize(uint32_t maxWidth, uint32_t maxHeight);
void Shutdown();

// Registers the sprite (its slice goes into desc.Emission.TextureID) and
// creates the system. Its position in the active list, or kInvalidEffect
// before Initialize.
uint32_t AddEffect(ParticleEffectDesc& desc);
void RegisterSpriteTexture(ParticleEffectDesc& desc);

// One frame of every active system; retires those whose duration is over.
void Update(ComputeRecorder& recorder, float deltaT);

bool IsInitialized();
size_t GetSystemCount();
size_t GetActiveSystemCount();
ParticleSystem& GetActiveSystem(size_t index);
const std::vector<std::wstring>& GetSpriteNames();
StructuredBuffer& GetSpriteVertexBuffer();
IndirectArgsBuffer& GetDrawIndirectArgs();
IndirectArgsBuffer& GetFinalDispatchIndirectArgs();
GpuResource& GetTextureArray();

} // namespace ParticleEffects
