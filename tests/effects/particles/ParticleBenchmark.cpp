// What the particles add to a frame of parts 1 and 2: the demo's four
// effects at their steady state (every slot live), one frame recorded,
// submitted and waited for on the Direct3D 12 layer over lavapipe, against
// the same submission of an empty recorder.
//
//   effects_particles_benchmark [--benchmark_repetitions=5]
//
// Run from anywhere: the asset folder is compiled in.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "demo/Corvadel.h"
#include "effects/ParticleEffects.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/TextureManager.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// The largest effect, 8100 slots, is full after 127 frames of 64 births.
constexpr int kWarmUpFrames = 130;

bool StartDemoEffects()
{
    if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&Graphics::Device))))
        return false;
    if (chdir(CORVADEL_ASSET_DIR) != 0)
        return false;
    Graphics::QueueManager.Create(Graphics::Device);
    CommonStates::Initialize();
    TextureManager::Initialize(L"Textures/");
    ParticleEffects::Initialize(3840, 2160);
    Corvadel app;
    app.CreateParticleEffects();
    for (int i = 0; i < kWarmUpFrames; ++i) {
        ComputeRecorder& recorder = ComputeRecorder::Begin(L"Scene Render");
        ParticleEffects::Update(recorder, kFrame);
        recorder.Finish(true);
    }
    return ParticleEffects::GetActiveSystemCount() == 4;
}

void BM_Frame(benchmark::State& state)
{
    static const bool s_Started = StartDemoEffects();
    if (!s_Started) {
        state.SkipWithError("no device, no asset folder or no effects");
        return;
    }
    const bool particles = state.range(0) != 0;
    for (auto _ : state) {
        ComputeRecorder& recorder = ComputeRecorder::Begin(L"Scene Render");
        if (particles)
            ParticleEffects::Update(recorder, kFrame);
        recorder.Finish(true);
    }
}
BENCHMARK(BM_Frame)->ArgName("particles")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
