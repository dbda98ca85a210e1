// The per-frame chain from the lit scene colour in "Main Color Buffer" to the
// image frame composition shows: bloom, automatic exposure, tone mapping (or
// bloom alone without HDR processing), the log-luminance image for FXAA and
// the debug views. One compute recorder of the direct queue per frame.
#pragma once

#include "engine/framework/EngineTuning.h"
#include "engine/resources/GpuBuffer.h"

namespace PostEffects {

// Builds the root signature, every pipeline and the exposure buffer; the
// shader variants follow Graphics::TypedUavLoadR11G11B10 as it is now.
void Initialize();
// Takes, fills and submits the frame's post-processing recorder.
void Render();
void Shutdown();

// Whether the last Render wrote "Luminance": FXAA may read it as its luma
// only then.
bool LuminanceWrittenThisFrame();

extern BoolVar HdrEnable;

// Bloom.
extern BoolVar BloomEnable;
extern NumVar BloomThreshold;
extern NumVar BloomStrength;
extern NumVar BloomScatter;
extern BoolVar BloomHighQuality;

// Automatic exposure.
extern BoolVar HdrAdaptiveExposure;
extern ExpVar HdrExposure;
extern ExpVar HdrMinExposure;
extern ExpVar HdrMaxExposure;
extern NumVar HdrKey;
extern NumVar HdrAdaptationRate;
extern BoolVar HdrDrawHistogram;

// "Exposure": exposure, 1/exposure, exposure, mean bin - 1, the log2
// luminance window's low and high ends, its width and 1/width.
extern StructuredBuffer ExposureBuffer;

} // namespace PostEffects
