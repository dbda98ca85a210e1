/*
 * Simulates one emitter per frame, entirely on the GPU, by recording three compute passes into the
 * caller's recorder. The update pass reads the live particles of one state buffer and appends the
 * survivors to the other. The spawn pass then appends new particles built from the spawn records.
 * The argument pass turns the output's append counter into the next frame's indirect dispatch
 * size. The two state buffers swap roles every frame through m_CurrentBuffer. The spawn records,
 * the random indices and the emission block all come from ParticleRng, so a fixed seed gives a
 * repeatable system.
 */
#include "effects/ParticleSystem.h"

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "CompiledShaders/ParticleFinalDispatchIndirectArgsCSLayout.h"
#include "CompiledShaders/ParticleSpawnCSLayout.h"
#include "CompiledShaders/ParticleUpdateCSLayout.h"
#include "effects/ParticleEffects.h"
#include "effects/ParticleEffectsInternal.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"

namespace {

// The records are laid out where the shaders read them.
namespace UpdateLayout = CompiledShaderLayout::ParticleUpdateCS;
// Checks the C++ records member by member against the update shader's compiled layout. A mismatch
// stops the build, so a field added or reordered on only one side cannot reach the GPU.
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::EmissionProperties, EmissionProperties, EmitSpeed);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::EmissionProperties, EmissionProperties, FloorHeight);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::EmissionProperties, EmissionProperties, Restitution);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::EmissionProperties, EmissionProperties, EmitterVelocitySensitivity);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::EmissionProperties, EmissionProperties, MaxParticles);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::EmissionProperties, EmissionProperties, Gravity);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::EmissionProperties, EmissionProperties, TextureID);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::EmissionProperties, EmissionProperties, EmissiveColor);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::EmissionProperties, EmissionProperties, RandIndex);
static_assert(UpdateLayout::EmissionProperties.size == sizeof(EmissionProperties));
// One XMUINT4 per RandIndex entry means each index sits in its own 16-byte element. Update fills
// only .x of each entry.
static_assert(::ShaderLayout::ArrayStride(UpdateLayout::EmissionProperties, "RandIndex") == sizeof(DirectX::XMUINT4));
CORVADEL_CHECK_SHADER_STRIDE(UpdateLayout::g_ResetData, ParticleSpawnData);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_ResetData, ParticleSpawnData, Velocity);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_ResetData, ParticleSpawnData, Mass);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_ResetData, ParticleSpawnData, SpreadOffset);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_ResetData, ParticleSpawnData, Random);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_ResetData, ParticleSpawnData, StartColor);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_ResetData, ParticleSpawnData, EndColor);
CORVADEL_CHECK_SHADER_STRIDE(UpdateLayout::g_OutputBuffer, ParticleMotion);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_OutputBuffer, ParticleMotion, Mass);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_OutputBuffer, ParticleMotion, Velocity);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_OutputBuffer, ParticleMotion, Age);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_OutputBuffer, ParticleMotion, Rotation);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_OutputBuffer, ParticleMotion, ResetDataIndex);
CORVADEL_CHECK_SHADER_STRIDE(UpdateLayout::g_VertexBuffer, ParticleVertex);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_VertexBuffer, ParticleVertex, Color);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_VertexBuffer, ParticleVertex, Size);
CORVADEL_CHECK_SHADER_MEMBER(UpdateLayout::g_VertexBuffer, ParticleVertex, TextureID);
// The spawn and final-arguments shaders share the same records, so their sizes and strides are
// checked as well.
static_assert(CompiledShaderLayout::ParticleSpawnCS::EmissionProperties.size == sizeof(EmissionProperties));
CORVADEL_CHECK_SHADER_STRIDE(CompiledShaderLayout::ParticleSpawnCS::g_OutputBuffer, ParticleMotion);
CORVADEL_CHECK_SHADER_STRIDE(CompiledShaderLayout::ParticleFinalDispatchIndirectArgsCS::g_VertexBuffer,
                             ParticleVertex);

// The float nearest to 2π, used as the upper end of the emit angle.
constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kGroupSize = 64;
constexpr UINT kMaxSpawnGroups = kParticleRandomIndexCount / kGroupSize;
// Because the spawn dispatch is 0 or kMaxSpawnGroups groups, this keeps it at exactly one group.
// That group has one thread per random index.
static_assert(kMaxSpawnGroups == 1, "a spawn group is as large as the random-index table");
// The append counter is a single 32-bit value.
constexpr uint32_t kCounterBytes = 4;
// No particles are live when the buffers are created, so the first update dispatches 0 x 1 x 1
// groups. Y and Z must stay 1 for later frames, whose X the argument pass writes.
constexpr uint32_t kInitialDispatchArgs[3] = {0, 1, 1};

constexpr D3D12_RESOURCE_STATES kComputeRead = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;

// Draws a float in [low, high) from ParticleRng.
float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(ParticleRng); }

// Draws an index in [0, count - 1] from ParticleRng; for example, count 1000 gives 0 to 999.
uint32_t UniformIndex(uint32_t count) { return std::uniform_int_distribution<uint32_t>(0, count - 1)(ParticleRng); }

// Alpha first, red last.
DirectX::XMFLOAT4 UniformColor(const ParticleColorRange& range)
{
    // The draw order fixes which engine output lands in which channel. Reordering these lines
    // changes every colour drawn under a given seed.
    DirectX::XMFLOAT4 colour;
    colour.w = Uniform(range.Lower.w, range.Upper.w);
    colour.z = Uniform(range.Lower.z, range.Upper.z);
    colour.y = Uniform(range.Lower.y, range.Upper.y);
    colour.x = Uniform(range.Lower.x, range.Upper.x);
    return colour;
}

// Draws one spawn record from the description's ranges. The order of the Uniform calls below
// determines the random sequence, so tests seeded with a fixed value depend on it.
ParticleSpawnData DrawSpawnRecord(const ParticleEffectDesc& desc)
{
    ParticleSpawnData r = {};
    const float lifetime = Uniform(desc.LifetimeRange.Min, desc.LifetimeRange.Max);
    // A lifetime of 2 s gives an AgeRate of 0.5, so Age goes from 0 to 1 in two seconds.
    r.AgeRate = 1.0f / lifetime;
    const float angle = Uniform(0.0f, kTwoPi);
    const float speed = Uniform(desc.VelocityRange.x, desc.VelocityRange.y);
    r.Velocity.y = Uniform(desc.VelocityRange.z, desc.VelocityRange.w);
    // Horizontal speed is split over a random angle. For example, a speed of 3 at angle π/2 gives
    // x ≈ 0 and z = 3. Vertical velocity is drawn separately from VelocityRange.z to w.
    r.Velocity.x = std::cos(angle) * speed;
    r.Velocity.z = std::sin(angle) * speed;
    // Each axis of the spawn offset is symmetric around the emitter, within ±SpawnSpread.
    r.SpreadOffset.z = Uniform(-desc.SpawnSpread.z, desc.SpawnSpread.z);
    r.SpreadOffset.y = Uniform(-desc.SpawnSpread.y, desc.SpawnSpread.y);
    r.SpreadOffset.x = Uniform(-desc.SpawnSpread.x, desc.SpawnSpread.x);
    r.StartSize = Uniform(desc.SizeRange.x, desc.SizeRange.y);
    r.EndSize = Uniform(desc.SizeRange.z, desc.SizeRange.w);
    r.StartColor = UniformColor(desc.StartColorRange);
    r.EndColor = UniformColor(desc.EndColorRange);
    r.Mass = Uniform(desc.MassRange.Min, desc.MassRange.Max);
    r.RotationSpeed = Uniform(0.0f, 1.0f);
    r.Random = Uniform(0.0f, 1.0f);
    return r;
}

} // namespace

ParticleSystem::ParticleSystem(const ParticleEffectDesc& desc) : m_Desc(desc) {}

ParticleSystem::~ParticleSystem()
{
    // Releases the four GPU buffers that CreateBuffers made.
    m_StateBuffers[0].Destroy();
    m_StateBuffers[1].Destroy();
    m_SpawnDataBuffer.Destroy();
    m_DispatchIndirectArgs.Destroy();
}

void ParticleSystem::CreateBuffers()
{
    const uint32_t maxParticles = m_Desc.Emission.MaxParticles;
    // There is one spawn record per particle slot, drawn in slot order. Particles pick a record
    // through ResetDataIndex.
    std::vector<ParticleSpawnData> records(maxParticles);
    for (ParticleSpawnData& record : records)
        record = DrawSpawnRecord(m_Desc);

    m_SpawnDataBuffer.Create(L"ParticleSystem::SpawnDataBuffer", maxParticles, sizeof(ParticleSpawnData),
                             records.data());
    // The state buffers get no initial data; the zero dispatch arguments keep the first update
    // from reading them.
    m_StateBuffers[0].Create(L"ParticleSystem::Buffer0", maxParticles, sizeof(ParticleMotion));
    m_StateBuffers[1].Create(L"ParticleSystem::Buffer1", maxParticles, sizeof(ParticleMotion));
    // Starts the ping-pong at buffer 0, so the first Update reads 0 and writes 1.
    m_CurrentBuffer = 0;
    m_DispatchIndirectArgs.Create(L"ParticleSystem::DispatchIndirectArgs", 1, sizeof(kInitialDispatchArgs),
                                  kInitialDispatchArgs);
}

void ParticleSystem::Update(ComputeRecorder& recorder, float deltaT)
{
    using namespace ParticleEffects;

    // Accumulates the system's running time, which GetElapsedTime returns.
    m_ElapsedTime += deltaT;
    // The emitter does not move, so the spawn shader's motion term is 0.
    EmissionProperties& emission = m_Desc.Emission;
    emission.LastEmitPosW = emission.EmitPosW;
    // Fresh indices every frame make each spawn thread pick a different record from frame to
    // frame.
    for (DirectX::XMUINT4& index : emission.RandIndex)
        index.x = UniformIndex(emission.MaxParticles);
    // Bound after the indices are drawn, so the spawn shader sees this frame's values.
    recorder.SetConstantBuffer(kEmissionBuffer, &emission, sizeof(emission));

    StructuredBuffer& input = m_StateBuffers[m_CurrentBuffer];
    recorder.Transition(input, kComputeRead);
    const D3D12_CPU_DESCRIPTOR_HANDLE inputViews[3] = {m_SpawnDataBuffer.GetSrv(), input.GetSrv(),
                                                       input.GetCounterSrv(recorder)};
    recorder.StageDescriptors(kSrvTable, kSpawnDataSrv, 3, inputViews);

    // Flips 0 to 1 or 1 to 0. Last frame's output becomes this frame's input.
    m_CurrentBuffer ^= 1;
    StructuredBuffer& output = m_StateBuffers[m_CurrentBuffer];
    ByteAddressBuffer& outputCounter = output.GetCounterBuffer();
    // Zeroes the output's append counter before any pass appends to it. Otherwise survivors would
    // be counted on top of last frame's total.
    recorder.FillBuffer(outputCounter, 0, 0, kCounterBytes);
    recorder.Transition(outputCounter, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);

    recorder.SetPipelineState(UpdatePipeline);
    recorder.Transition(output, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    // The arguments written by last frame's argument pass size this dispatch.
    recorder.Transition(m_DispatchIndirectArgs, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT);
    const D3D12_CPU_DESCRIPTOR_HANDLE outputUav = output.GetUav();
    recorder.StageDescriptors(kUavTable, kOutputUav, 1, &outputUav);
    recorder.ExecuteIndirect(CommonStates::DispatchIndirectSignature.GetSignature(), m_DispatchIndirectArgs);
    // Lets the update's appends finish before the spawn pass appends to the same buffer and
    // counter.
    recorder.InsertUavBarrier(output);

    // A whole group spawns once deltaT x SpawnRate reaches 1. Each spawn
    // thread reads its own entry of RandIndex, so a frame long enough to ask
    // for more than one group still gets one.
    const bool spawns = deltaT * m_Desc.SpawnRate >= 1.0f;
    recorder.SetPipelineState(SpawnPipeline);
    const D3D12_CPU_DESCRIPTOR_HANDLE spawnData = m_SpawnDataBuffer.GetSrv();
    recorder.StageDescriptors(kSrvTable, kSpawnDataSrv, 1, &spawnData);
    recorder.Dispatch(spawns ? kMaxSpawnGroups : 0, 1, 1);

    recorder.SetPipelineState(DispatchIndirectArgsPipeline);
    // The arguments were just read as indirect arguments; they become writable for the pass below.
    recorder.Transition(m_DispatchIndirectArgs, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    // The counter is read through an SRV, so the output leaves the UAV state.
    recorder.Transition(output, kComputeRead);
    const D3D12_CPU_DESCRIPTOR_HANDLE counter = output.GetCounterSrv(recorder);
    recorder.StageDescriptors(kSrvTable, kCounterSrv, 1, &counter);
    const D3D12_CPU_DESCRIPTOR_HANDLE argsUav = m_DispatchIndirectArgs.GetUav();
    recorder.StageDescriptors(kUavTable, kDispatchArgsUav, 1, &argsUav);
    recorder.Dispatch(1, 1, 1);
}
