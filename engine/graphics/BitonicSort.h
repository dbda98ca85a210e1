// A GPU bitonic sort of a key list in place: its root signature, seven
// compute pipelines and the indirect dispatch records of one sort, built by
// CommonStates::Initialize.
#pragma once

#include <cstdint>

#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/GpuBuffer.h"

class ComputeRecorder;

namespace BitonicSort {

// Root parameters of "Bitonic Sort".
constexpr unsigned kSortConstants = 0;  // b0: CounterOffset, NullItem
constexpr unsigned kCounterTable = 1;   // t0: the buffer holding the list's length
constexpr unsigned kKeyTable = 2;       // u0: the keys, or the dispatch records
constexpr unsigned kStepConstants = 3;  // b1: k, j (MaxIterations for the records)

// One 12-byte dispatch record per pass of the largest sort.
constexpr uint32_t kDispatchRecordCount = 253;
constexpr uint32_t kDispatchRecordSize = 12;
// Keys one group sorts in shared memory; as the shaders define it.
constexpr uint32_t kTileSize = 2048;
constexpr uint32_t kMaxLevels = 19;

extern IndirectArgsBuffer DispatchArgs;
extern ShaderRootSignature RootSignature;
extern ComputePipeline DispatchArgsPipeline;
extern ComputePipeline PreSort32Pipeline;
extern ComputePipeline InnerSort32Pipeline;
extern ComputePipeline OuterSort32Pipeline;
extern ComputePipeline PreSort64Pipeline;
extern ComputePipeline InnerSort64Pipeline;
extern ComputePipeline OuterSort64Pipeline;

void Initialize();
// Destroys the argument buffer; the pipelines and the root signature go with the caches.
void Shutdown();

// The merge levels a list of up to `capacity` keys needs past the tile sort.
uint32_t LevelsFor(uint32_t capacity);
// First dispatch record of merge level `level`.
constexpr uint32_t FirstRecordOfLevel(uint32_t level) { return 1 + level * (level + 3) / 2; }

// Sorts keys[0, n) ascending in place, n being the 32-bit value at byte
// `counterOffset` of `countBuffer` when the work runs, at most the key
// buffer's capacity. Keys are 32-bit, or 64-bit pairs of words (low, high)
// compared high word first. `nullItem` must be at least every key (each word
// of a 64-bit key). The key buffer is left in UNORDERED_ACCESS.
void Sort(ComputeRecorder& recorder, GpuBuffer& keys, bool keys64Bit, GpuBuffer& countBuffer,
          uint32_t counterOffset, uint32_t nullItem = 0xFFFFFFFFu);

} // namespace BitonicSort
