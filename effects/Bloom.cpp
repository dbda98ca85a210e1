#include "effects/PostEffects.h"
#include "effects/PostEffectsInternal.h"

namespace PostEffects {

BoolVar BloomEnable("Graphics/Bloom/Enable", true);
NumVar BloomThreshold("Graphics/Bloom/Threshold", 4.0f, 0.0f, 8.0f, 0.1f);
NumVar BloomStrength("Graphics/Bloom/Strength", 0.1f, 0.0f, 2.0f, 0.05f);
NumVar BloomScatter("Graphics/Bloom/Scatter", 0.65f, 0.0f, 1.0f, 0.05f);
BoolVar BloomHighQuality("Graphics/Bloom/High Quality", true);

void InitializeBloomPipelines() {}

void GenerateBloom(ComputeRecorder&) {}

void UpsampleBlurBloom(ComputeRecorder&, ColorBuffer&, ColorBuffer&, float) {}

} // namespace PostEffects
