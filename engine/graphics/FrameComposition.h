// Frame composition: the "Present" root signature, the eight display
// pipelines, and the two routines that draw the finished scene and the UI
// overlay into the back buffer (scaled and sRGB-encoded for SDR, BT.2020 and
// PQ-encoded for HDR10).
//
// The routines work on explicit targets and settings so that they can be run
// on small images; Graphics::ComposeFrameSdr and Graphics::ComposeFrameHdr
// hand them the program's globals.
#pragma once

#include <cstdint>

#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"

class ColorBuffer;

namespace Graphics {

extern ShaderRootSignature DisplayRootSignature;
extern GraphicsPipeline OverlayBlendPipeline;
extern GraphicsPipeline DisplayCopyPipeline;
extern GraphicsPipeline MagnifierPipeline;
extern GraphicsPipeline BilinearScalePipeline;
extern GraphicsPipeline BicubicRowsPipeline;
extern GraphicsPipeline BicubicColumnsPipeline;
extern GraphicsPipeline SharpenScalePipeline;
extern GraphicsPipeline Hdr10OutputPipeline;

// Builds the root signature and the eight pipelines; needs the device and
// CommonStates::Initialize.
void CreateDisplayPipelines();

} // namespace Graphics

namespace FrameComposition {

// "Graphics/Display/Upsample Filter" labels, in order.
enum UpsampleFilter : int32_t { kBilinear = 0, kBicubic = 1, kSharpening = 2 };

// "Graphics/Display/HDR Debug Mode" labels, in order; any other value is
// treated as Side-by-Side.
enum HdrDebugMode : uint32_t { kHdrOnly = 0, kSdrOnly = 1, kSideBySide = 2 };

// The pass that brings the native-size scene to the display size.
enum class ScalePass { Copy, Bilinear, Bicubic, Sharpen };

// Root parameter 1 of each pass, laid out as the pixel shaders read b0.
struct BicubicConstants {
    uint32_t TextureSize[2];
    float A;
};

struct SharpenConstants {
    float UVOffset0[2];
    float UVOffset1[2];
    float WA;
    float WB;
};

struct MagnifierConstants {
    float ScaleFactor;
};

struct HdrConstants {
    float RcpDstSize[2];
    float PaperWhite;
    float MaxBrightness;
    uint32_t DebugMode;
};

static_assert(sizeof(BicubicConstants) == 12);
static_assert(sizeof(SharpenConstants) == 24);
static_assert(sizeof(HdrConstants) == 20);

struct SdrSettings {
    int32_t upsampleFilter = kSharpening;
    float bicubicWeight = -0.75f;
    float sharpenRotationDegrees = 45.0f;
    float sharpenSpread = 1.0f;
    float sharpenStrength = 0.1f;
    // "Graphics/Display/Magnify Pixels": 0 is off.
    int32_t magnify = 0;
};

struct HdrSettings {
    float paperWhite = 200.0f;
    float peakBrightness = 1000.0f;
    int32_t debugMode = kHdrOnly;
};

// What one composition reads and writes. The pre-display buffer is used only
// while the magnifier is on, the intermediate only by the bicubic filter.
struct Targets {
    ColorBuffer* sceneColor = nullptr;
    ColorBuffer* uiOverlay = nullptr;
    ColorBuffer* bicubicIntermediate = nullptr;
    ColorBuffer* preDisplay = nullptr;
    ColorBuffer* backBuffer = nullptr;
    uint32_t nativeWidth = 0;
    uint32_t nativeHeight = 0;
    uint32_t displayWidth = 0;
    uint32_t displayHeight = 0;
};

// Equal sizes always copy, whatever filter is chosen.
ScalePass ChooseScalePass(uint32_t nativeWidth, uint32_t nativeHeight, uint32_t displayWidth,
                          uint32_t displayHeight, int32_t upsampleFilter);

BicubicConstants ComputeBicubicConstants(uint32_t sourceWidth, uint32_t sourceHeight, float weight);
SharpenConstants ComputeSharpenConstants(float rotationDegrees, float spread, float strength, uint32_t nativeWidth,
                                         uint32_t nativeHeight);
// 1 / (index + 1): "2x Zoom" enlarges 2 times, "16x Zoom" 5 times.
MagnifierConstants ComputeMagnifierConstants(int32_t magnify);
HdrConstants ComputeHdrConstants(uint32_t nativeWidth, uint32_t nativeHeight, const HdrSettings& settings);

// Both record one graphics recorder "Present", submit it without waiting and
// leave the back buffer in the present state.
void ComposeSdr(const Targets& targets, const SdrSettings& settings);
void ComposeHdr(const Targets& targets, const HdrSettings& settings);

// The program's targets: the scene colour, the overlay and the intermediate
// of the render-target set, the given back buffer and pre-display buffer, and
// the current native and display sizes.
Targets ProgramTargets(ColorBuffer& backBuffer, ColorBuffer& preDisplay);

// The "Graphics/Display/..." settings as they stand.
SdrSettings CurrentSdrSettings();
HdrSettings CurrentHdrSettings();

} // namespace FrameComposition
