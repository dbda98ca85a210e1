// Temporal anti-aliasing: an eight-step sub-pixel jitter of the viewport,
// and a resolve that reprojects the previous result along the motion
// vectors, rejects it where the surface was hidden or moves fast, clips it
// to the current neighbourhood and blends it into this frame's history,
// which then goes back into "Main Color Buffer" sharpened or copied.
#pragma once

#include <cstdint>

#include "engine/framework/EngineTuning.h"

class CommandRecorder;

namespace TemporalAA {

void Initialize();

// Once per presented frame, with the new frame count.
void Update(uint32_t frameIndex);

// The sub-pixel offset of this frame's viewport, each in [0, 1).
void GetJitter(float& jitterX, float& jitterY);
// The previous jitter minus the current one.
void GetJitterDelta(float& deltaX, float& deltaY);
// Which of each pair of frame targets this frame writes.
uint32_t GetFrameParity();

void Resolve(CommandRecorder& recorder);
void ResolveImage(CommandRecorder& recorder);
// Clears both histories when Enable is on; their contents mean nothing
// until then.
void ClearHistoryBuffers(CommandRecorder& recorder);

extern BoolVar Enable;
extern NumVar Sharpness;
extern NumVar TemporalBlendFactor;
extern ExpVar TemporalSpeedLimit;
extern BoolVar TriggerReset;

} // namespace TemporalAA
