// Screen-space ambient occlusion over a hierarchy of down-sampled linear
// depth: occlusion from 4 x 4 de-interleaved depth slices (and, by quality,
// from the plain down-sized depth) at each level, then depth-aware blurs and
// bilateral upsampling back to "SSAO Full Res" (1 = unoccluded). The first
// pass also writes this frame's full-resolution linear depth, which temporal
// AA, camera velocity and depth of field read.
#pragma once

#include <DirectXMath.h>

#include <cstdint>

#include "engine/framework/EngineTuning.h"

class ColorBuffer;
class ComputeRecorder;
class GraphicsRecorder;
class PerspectiveCamera;

namespace SSAO {

extern BoolVar Enable;
extern BoolVar DebugDraw;
extern BoolVar AsyncCompute;
extern BoolVar AlwaysLinearizeZ;
extern IntVar HierarchyDepth;
extern EnumVar QualityLevel;
extern NumVar Accentuation;
extern NumVar RejectionFalloff;
extern NumVar BlurTolerance;
extern NumVar UpsampleTolerance;
extern NumVar NoiseFilterThreshold;

enum Quality : int32_t { kVeryLow = 0, kLow, kMedium, kHigh, kVeryHigh };

constexpr uint32_t kSampleCount = 12;
// sqrt(1 - r^2) of each sample offset, r = 0.2 x its length.
extern float SampleThicknessTable[kSampleCount];

// The occlusion constants (b1) of one depth source; also what the tests
// check the tables against.
struct OcclusionConstants {
    float InvThicknessTable[kSampleCount];
    float SampleWeightTable[kSampleCount];
    float InvSliceDimension[2];
    float RejectFadeoff;
    float RcpAccentuation;
};
static_assert(sizeof(OcclusionConstants) == 112);

// The blur-and-upsample constants (b1) of one level.
struct UpsampleConstants {
    float InvLowResolution[2];
    float InvHighResolution[2];
    float NoiseFilterStrength;
    float StepSize;
    float BlurTolerance;
    float UpsampleTolerance;
};
static_assert(sizeof(UpsampleConstants) == 32);

// tanHalfFovH = 1 / element [0][0] of the projection; deinterleaved tells
// a 16-slice source from a plain one. Reads the settings as they are now.
OcclusionConstants ComputeOcclusionConstants(uint32_t sourceWidth, uint32_t sourceHeight, float tanHalfFovH,
                                             bool deinterleaved);
UpsampleConstants ComputeUpsampleConstants(uint32_t lowWidth, uint32_t lowHeight, uint32_t highWidth,
                                           uint32_t highHeight);

// Fills SampleThicknessTable, builds the root signature "SSAO" and the ten
// pipelines. Needs the device and the common states.
void Initialize();

// The frame's work after the depth pre-pass. linearDepthRead: this frame
// runs a pass that reads its linear depth (temporal AA, camera velocity,
// depth of field), so it is written even with SSAO and "Always Linearize Z"
// both off.
void Render(GraphicsRecorder& recorder, const PerspectiveCamera& camera, bool linearDepthRead = false);
void Render(GraphicsRecorder& recorder, const DirectX::XMMATRIX& projection, float nearClip, float farClip,
            bool linearDepthRead = false);

// One occlusion dispatch from a plain or a de-interleaved (array) depth
// source into target. The caller has set the root signature, the matching
// pipeline and the states.
void AnalyzeDepthLevel(ComputeRecorder& recorder, ColorBuffer& target, ColorBuffer& depthSource, float tanHalfFovH);

// One blur-and-upsample dispatch into destination; lowAo2 and highAo may be
// null.
void BlurAndUpsample(ComputeRecorder& recorder, ColorBuffer& destination, ColorBuffer& highDepth,
                     ColorBuffer& lowDepth, ColorBuffer& lowAo, ColorBuffer* lowAo2, ColorBuffer* highAo);

} // namespace SSAO
