// Every resolution-dependent target and work buffer that the engine, the
// application and the effects share, built for the native resolution and
// rebuilt in place (keeping their view handles) when it or the window changes.
#pragma once

#include <d3d12.h>

#include <cstdint>

#include "engine/resources/ColorBuffer.h"
#include "engine/resources/DepthBuffer.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/ShadowBuffer.h"

namespace RenderTargets {

constexpr uint32_t kShadowMapSize = 2048;
constexpr uint32_t kDeinterleavedSlices = 16;
constexpr uint32_t kBloomLevels = 5;
constexpr uint32_t kHistogramBins = 256;

extern const DXGI_FORMAT HdrColorFormat;

extern ColorBuffer MainColorBuffer;
extern ColorBuffer MotionVectorBuffer;
extern ColorBuffer PostEffectsBuffer;
extern ColorBuffer GbufferColor;
extern ColorBuffer GbufferNormal;
extern ColorBuffer GbufferMaterial;
extern ColorBuffer LinearDepth[2];
extern ColorBuffer MinMaxDepth8;
extern ColorBuffer MinMaxDepth16;
extern ColorBuffer MinMaxDepth32;
extern DepthBuffer SceneDepthBuffer;

extern ColorBuffer SsaoFullRes;
extern ColorBuffer DepthDownsized[4];
extern ColorBuffer DepthDeinterleaved[4];
extern ColorBuffer AoReinterleaved[4];
extern ColorBuffer AoSmoothed[3];
extern ColorBuffer AoHighQuality[4];

extern ShadowBuffer ShadowMap;

extern ColorBuffer DofTileClassification[2];
extern ColorBuffer DofPresortBuffer;
extern ColorBuffer DofPrefilterBuffer;
extern ColorBuffer DofBlurColor[2];
extern ColorBuffer DofForegroundAlpha[2];
extern StructuredBuffer DofWorkQueue;
extern StructuredBuffer DofFastQueue;
extern StructuredBuffer DofFixupQueue;

extern ColorBuffer TemporalColor[2];
extern ColorBuffer MotionBlurPrepBuffer;

extern ColorBuffer LuminanceBuffer;
extern ByteAddressBuffer HistogramBuffer;
extern ColorBuffer LumaBuffer;
// [level - 1][0 for "a", 1 for "b"]; each level halves the one before.
extern ColorBuffer BloomBuffers[kBloomLevels][2];

extern ByteAddressBuffer FxaaWorkQueue;
extern TypedBuffer FxaaColorQueue;
extern ByteAddressBuffer FxaaWorkCounters;

extern ColorBuffer GenMipsBuffer;

extern ColorBuffer UiOverlay;
extern ColorBuffer BicubicIntermediate;

// Builds every target for the native size; the caller has made the queues idle.
void Initialize(uint32_t nativeWidth, uint32_t nativeHeight);
// Re-creates the two display-size targets from Graphics::DisplayWidth and DisplayHeight.
void ResizeDisplayTargets(uint32_t nativeWidth, uint32_t nativeHeight);
void DestroyRenderTargets();

} // namespace RenderTargets
