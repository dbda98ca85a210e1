// FXAA in two compute passes joined by one work queue, a quadrant of the
// frame at a time. The first pass finds the pixels on contrasty edges and
// queues each with the colour across its edge, horizontal edges from the
// front of the queue and vertical ones from the back; the second, launched
// indirectly with as many threads as there are items, searches along each
// edge for its ends and blends the pixel towards its neighbour. Works in place
// on "Main Color Buffer", or on the packed "Post Effects Buffer" without typed
// loads of R11G11B10.
#pragma once

#include <cstdint>

#include "engine/framework/EngineTuning.h"
#include "engine/resources/GpuBuffer.h"

class ComputeRecorder;

namespace FXAA {

// Builds "FXAA", its pipelines (the variants follow
// Graphics::TypedUavLoadR11G11B10 as it is now) and the indirect records.
void Initialize();
void Shutdown();

// Records the effect on the post-effects recorder. lumaReady: "Luminance"
// already holds this frame's log-luma.
void Render(ComputeRecorder& recorder, bool lumaReady);

extern BoolVar Enable;
// Shows the blend of every queued pixel in place of the result.
extern BoolVar Debug;
extern NumVar ContrastThreshold;
extern NumVar SubpixelRemoval;
extern BoolVar AlwaysRecomputeLogLuma;

// "FXAA Indirect Parameters": the thread-group counts of the horizontal pass
// (byte 0) and of the vertical pass (byte 12).
extern IndirectArgsBuffer IndirectParameters;
constexpr uint32_t kIndirectRecordSize = 12;

// Root constants 0-6 (b0).
struct Constants {
    float RcpTextureSize[2];
    float ContrastThreshold;
    float SubpixelRemoval;
    uint32_t LastQueueIndex;
    uint32_t StartPixel[2];
};
static_assert(sizeof(Constants) == 28);

} // namespace FXAA
