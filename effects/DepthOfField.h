// Depth of field: "Main Color Buffer" blurred by each pixel's circle of
// confusion, which grows with the distance of its linear depth from a focal
// band. 16 x 16 tiles are sorted into three queues (blurred tiles of spread
// depth, blurred tiles of nearly one depth, in-focus tiles next to blurred
// ones), and every later pass runs by indirect dispatch, one group per
// queued tile, so in-focus regions cost nothing. The blur works at half
// resolution (prefilter, ring gather, 3 x 3 median) and is blended back.
#pragma once

#include <cstdint>

#include "engine/framework/EngineTuning.h"
#include "engine/resources/GpuBuffer.h"

class CommandRecorder;

namespace DepthOfField {

enum DebugModeIndex : int32_t {
    kDebugOff = 0,
    kDebugForeground = 1,
    kDebugBackground = 2,
    kDebugForegroundAlpha = 3,
    kDebugCoc = 4,
};

extern BoolVar Enable;
extern NumVar FocalCenter;
extern NumVar FocalRadius;
extern NumVar FgRange;
extern NumVar AntiSparkle;
extern BoolVar PreFilter;
extern BoolVar MedianFilter;
extern BoolVar MedianAlpha;
extern BoolVar ForceFastPath;
extern BoolVar ForceSlowPath;
extern EnumVar DebugMode;
extern BoolVar DebugTiles;

// "DoF Indirect Parameters": one dispatch record (X, Y, Z) per queue, in the
// order work, fast, fixup; X is the queue's length, written on the GPU.
constexpr uint32_t kQueueCount = 3;
constexpr uint32_t kDispatchRecordSize = 12;
extern IndirectArgsBuffer IndirectParameters;

// The per-call block CB0 at b0.
struct Constants {
    float FocusCenter;
    float FocalSpread;
    float FocalMinDist;
    float FocalMaxDist;
    float RcpBufferDim[2];
    uint32_t FullDimension[2];
    uint32_t HalfDimensionMinusOne[2];
    uint32_t TiledDimension[2];
    float InvTiledDimension[2];
    uint32_t DebugMode;
    uint32_t DisablePreFilter;
    float ForegroundRange;
    float RcpForegroundRange;
    float AntiSparkleFilterStrength;
    uint32_t Unused;
};
static_assert(sizeof(Constants) == 80);

// The block for a linear depth of width x height and the camera's far clip,
// from the settings as they are now.
Constants ComputeConstants(uint32_t width, uint32_t height, float farClip);

// Builds "Depth of Field", its 18 pipelines and "DoF Indirect Parameters".
void Initialize();
void Shutdown();

// The whole effect on the caller's recorder, reading this frame's linear
// depth; only the far clip is used. Without typed loads of R11G11B10 it
// switches Enable off and records nothing: its combine loads the colour in
// place.
void Render(CommandRecorder& recorder, float nearClip, float farClip);

} // namespace DepthOfField
