#include "effects/PostEffects.h"
#include "effects/PostEffectsInternal.h"

namespace PostEffects {

BoolVar HdrAdaptiveExposure("Graphics/HDR/Adaptive Exposure", true);
ExpVar HdrExposure("Graphics/HDR/Exposure", 2.0f, -8.0f, 8.0f, 0.25f);
ExpVar HdrMinExposure("Graphics/HDR/Min Exposure", 1.0f / 64.0f, -8.0f, 0.0f, 0.25f);
ExpVar HdrMaxExposure("Graphics/HDR/Max Exposure", 64.0f, 0.0f, 8.0f, 0.25f);
NumVar HdrKey("Graphics/HDR/Key", 0.08f, 0.01f, 0.99f, 0.01f);
NumVar HdrAdaptationRate("Graphics/HDR/Adaptation Rate", 0.05f, 0.01f, 1.0f, 0.01f);
BoolVar HdrDrawHistogram("Graphics/HDR/Draw Histogram", false);

ComputePipeline DebugHistogramPipeline;

void InitializeExposurePipelines() {}

void ExtractLuma(ComputeRecorder&) {}

void UpdateExposure(ComputeRecorder&) {}

bool HistogramWrittenThisFrame() { return false; }

} // namespace PostEffects
