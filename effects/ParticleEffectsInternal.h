// What the particle module shares with its systems: the root parameters of
// "Particle Effects" and the pipelines of the three per-system passes.
#pragma once

#include <d3d12.h>

#include "engine/graphics/PipelineState.h"

namespace ParticleEffects {

enum RootParameter : UINT {
    kRootConstants = 0,   // b0: gElapsedTime and two unused values
    kViewConstants = 1,   // b1: the sprite shaders' per-view block
    kEmissionBuffer = 2,  // b2: EmissionProperties
    kUavTable = 3,        // u0-u7
    kSrvTable = 4,        // t0-t9
};
constexpr UINT kRootConstantCount = 3;
constexpr UINT kUavTableSize = 8;
constexpr UINT kSrvTableSize = 10;

// Slots of the tables as the passes use them.
constexpr UINT kVertexBufferUav = 0;     // u0: the sprite vertices
constexpr UINT kDispatchArgsUav = 1;     // u1: the system's next update size
constexpr UINT kOutputUav = 2;           // u2: the particles being written
constexpr UINT kSpawnDataSrv = 0;        // t0
constexpr UINT kInputSrv = 1;            // t1: the live particles being read
constexpr UINT kInputCounterSrv = 2;     // t2: how many of them there are
constexpr UINT kCounterSrv = 0;          // t0 of the argument passes

extern ComputePipeline SpawnPipeline;
extern ComputePipeline UpdatePipeline;
extern ComputePipeline DispatchIndirectArgsPipeline;

} // namespace ParticleEffects
