/*
 * Owns the global render targets and GPU work buffers, sizes them from the native resolution, and
 * releases them. Initialize opens one command recorder and creates the scene targets, then records
 * the temporal history clear. It then creates the post-processing targets, clears the FXAA work
 * counters, and makes the mip-generation and display-sized targets. It finishes the recorder last,
 * so the recorded clears are submitted after every target exists. Many targets are reduced copies
 * of the native size, with both sides divided and rounded up. DestroyRenderTargets calls Destroy
 * on each target, and the buffer and depth kinds hand their resources to the retired list.
 */
#include "engine/resources/RenderTargets.h"

#include "effects/TemporalAA.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"

namespace {

// Luma and bloom sizes step up only above these native sizes.
constexpr uint32_t kLumaWideThreshold = 2560;
// The thresholds are strict: at 2560x1440 the small luma size of 640x384 is used, while 3840x2160
// exceeds both and gets 1280x768.
constexpr uint32_t kLumaTallThreshold = 1440;
constexpr uint32_t kLumaWidthSmall = 640;
constexpr uint32_t kLumaWidthLarge = 1280;
constexpr uint32_t kLumaHeightSmall = 384;
constexpr uint32_t kLumaHeightLarge = 768;

// The DoF work queues get one 4-byte entry per 16x16 tile.
constexpr uint32_t kDofTileSize = 16;
// Extra entries added to each FXAA queue beyond one per four pixels.
constexpr uint32_t kFxaaQueueSlack = 128;
constexpr uint32_t kFxaaWorkCounterCount = 2;
constexpr uint32_t kWordSize = 4;

// Adding divisor minus 1 first makes partial blocks count: 1080/16 gives 68, not 67.
constexpr uint32_t DivideRoundingUp(uint32_t value, uint32_t divisor) { return (value + divisor - 1) / divisor; }

struct Size {
    uint32_t width;
    uint32_t height;
};

// The "/n" sizes: both sides divided by n, rounding up.
Size Reduced(uint32_t width, uint32_t height, uint32_t divisor)
{
    // For example, 1920x1080 with n = 8 gives 240x135, and with n = 16 gives 120x68.
    return {DivideRoundingUp(width, divisor), DivideRoundingUp(height, divisor)};
}

void CreateReduced(ColorBuffer& buffer, const wchar_t* name, uint32_t width, uint32_t height, uint32_t divisor,
                   DXGI_FORMAT format)
{
    const Size size = Reduced(width, height, divisor);
    buffer.Create(name, size.width, size.height, 1, format);
}

void CreateReducedArray(ColorBuffer& buffer, const wchar_t* name, uint32_t width, uint32_t height, uint32_t divisor)
{
    const Size size = Reduced(width, height, divisor);
    // Each de-interleaved depth target is an array of kDeinterleavedSlices R16_FLOAT slices at the
    // reduced size.
    buffer.CreateArray(name, size.width, size.height, RenderTargets::kDeinterleavedSlices, DXGI_FORMAT_R16_FLOAT);
}

// Indexed by bloom level and then by pair member; the loop in CreatePostTargets takes each bloom
// target's name from here.
const wchar_t* const kBloomNames[RenderTargets::kBloomLevels][2] = {
    {L"Bloom Buffer 1a", L"Bloom Buffer 1b"}, {L"Bloom Buffer 2a", L"Bloom Buffer 2b"},
    {L"Bloom Buffer 3a", L"Bloom Buffer 3b"}, {L"Bloom Buffer 4a", L"Bloom Buffer 4b"},
    {L"Bloom Buffer 5a", L"Bloom Buffer 5b"}};

// Rows 1 to 46: everything up to the temporal colour targets.
void CreateSceneTargets(uint32_t W, uint32_t H)
{
    using namespace RenderTargets;

    MainColorBuffer.Create(L"Main Color Buffer", W, H, 1, HdrColorFormat);
    MotionVectorBuffer.Create(L"Motion Vectors", W, H, 1, DXGI_FORMAT_R32_UINT);
    PostEffectsBuffer.Create(L"Post Effects Buffer", W, H, 1, DXGI_FORMAT_R32_UINT);
    GbufferColor.Create(L"Gbuffer_color", W, H, 1, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    GbufferNormal.Create(L"Gbuffer_normal", W, H, 1, DXGI_FORMAT_R16G16B16A16_SNORM);
    GbufferMaterial.Create(L"Gbuffer_material", W, H, 1, DXGI_FORMAT_R16G16_UNORM);
    LinearDepth[0].Create(L"Linear Depth 0", W, H, 1, DXGI_FORMAT_R16_UNORM);
    LinearDepth[1].Create(L"Linear Depth 1", W, H, 1, DXGI_FORMAT_R16_UNORM);
    CreateReduced(MinMaxDepth8, L"MinMaxDepth 8x8", W, H, 8, DXGI_FORMAT_R32_UINT);
    CreateReduced(MinMaxDepth16, L"MinMaxDepth 16x16", W, H, 16, DXGI_FORMAT_R32_UINT);
    CreateReduced(MinMaxDepth32, L"MinMaxDepth 32x32", W, H, 32, DXGI_FORMAT_R32_UINT);
    // D32_FLOAT has no stencil plane, so this buffer's stencil read-only views share slots with
    // its depth views and no stencil SRV is made.
    SceneDepthBuffer.Create(L"Scene Depth Buffer", W, H, DXGI_FORMAT_D32_FLOAT);

    SsaoFullRes.Create(L"SSAO Full Res", W, H, 1, DXGI_FORMAT_R8_UNORM);
    CreateReduced(DepthDownsized[0], L"Depth Down-Sized 1", W, H, 2, DXGI_FORMAT_R32_FLOAT);
    CreateReduced(DepthDownsized[1], L"Depth Down-Sized 2", W, H, 4, DXGI_FORMAT_R32_FLOAT);
    CreateReduced(DepthDownsized[2], L"Depth Down-Sized 3", W, H, 8, DXGI_FORMAT_R32_FLOAT);
    CreateReduced(DepthDownsized[3], L"Depth Down-Sized 4", W, H, 16, DXGI_FORMAT_R32_FLOAT);
    CreateReducedArray(DepthDeinterleaved[0], L"Depth De-Interleaved 1", W, H, 8);
    CreateReducedArray(DepthDeinterleaved[1], L"Depth De-Interleaved 2", W, H, 16);
    CreateReducedArray(DepthDeinterleaved[2], L"Depth De-Interleaved 3", W, H, 32);
    CreateReducedArray(DepthDeinterleaved[3], L"Depth De-Interleaved 4", W, H, 64);
    CreateReduced(AoReinterleaved[0], L"AO Re-Interleaved 1", W, H, 2, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoReinterleaved[1], L"AO Re-Interleaved 2", W, H, 4, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoReinterleaved[2], L"AO Re-Interleaved 3", W, H, 8, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoReinterleaved[3], L"AO Re-Interleaved 4", W, H, 16, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoSmoothed[0], L"AO Smoothed 1", W, H, 2, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoSmoothed[1], L"AO Smoothed 2", W, H, 4, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoSmoothed[2], L"AO Smoothed 3", W, H, 8, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoHighQuality[0], L"AO High Quality 1", W, H, 2, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoHighQuality[1], L"AO High Quality 2", W, H, 4, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoHighQuality[2], L"AO High Quality 3", W, H, 8, DXGI_FORMAT_R8_UNORM);
    CreateReduced(AoHighQuality[3], L"AO High Quality 4", W, H, 16, DXGI_FORMAT_R8_UNORM);

    // The shadow map's size comes from kShadowMapSize and does not follow the native resolution.
    ShadowMap.Create(L"Shadow Map", kShadowMapSize, kShadowMapSize);

    CreateReduced(DofTileClassification[0], L"DoF Tile Classification Buffer 0", W, H, 16,
                  DXGI_FORMAT_R11G11B10_FLOAT);
    CreateReduced(DofTileClassification[1], L"DoF Tile Classification Buffer 1", W, H, 16,
                  DXGI_FORMAT_R11G11B10_FLOAT);
    CreateReduced(DofPresortBuffer, L"DoF Presort Buffer", W, H, 2, DXGI_FORMAT_R11G11B10_FLOAT);
    CreateReduced(DofPrefilterBuffer, L"DoF PreFilter Buffer", W, H, 2, DXGI_FORMAT_R11G11B10_FLOAT);
    CreateReduced(DofBlurColor[0], L"DoF Blur Color", W, H, 2, DXGI_FORMAT_R11G11B10_FLOAT);
    CreateReduced(DofBlurColor[1], L"DoF Blur Color", W, H, 2, DXGI_FORMAT_R11G11B10_FLOAT);
    CreateReduced(DofForegroundAlpha[0], L"DoF FG Alpha", W, H, 2, DXGI_FORMAT_R8_UNORM);
    CreateReduced(DofForegroundAlpha[1], L"DoF FG Alpha", W, H, 2, DXGI_FORMAT_R8_UNORM);
    // At 1920x1080 this gives 120x68 tiles, so each DoF queue below holds 8160 words.
    const Size tiles = Reduced(W, H, kDofTileSize);
    const uint32_t tileCount = tiles.width * tiles.height;
    DofWorkQueue.Create(L"DoF Work Queue", tileCount, kWordSize);
    DofFastQueue.Create(L"DoF Fast Queue", tileCount, kWordSize);
    DofFixupQueue.Create(L"DoF Fixup Queue", tileCount, kWordSize);

    TemporalColor[0].Create(L"Temporal Color 0", W, H, 1, DXGI_FORMAT_R16G16B16A16_FLOAT);
    TemporalColor[1].Create(L"Temporal Color 1", W, H, 1, DXGI_FORMAT_R16G16B16A16_FLOAT);
}

// Rows 47 to 63: motion blur, the post-effects chain and FXAA.
void CreatePostTargets(uint32_t W, uint32_t H)
{
    using namespace RenderTargets;

    CreateReduced(MotionBlurPrepBuffer, L"Motion Blur Prep", W, H, 2, DXGI_FORMAT_R16G16B16A16_FLOAT);
    LuminanceBuffer.Create(L"Luminance", W, H, 1, DXGI_FORMAT_R8_UNORM);
    HistogramBuffer.Create(L"Histogram", kHistogramBins, kWordSize);

    const uint32_t lumaWidth = W > kLumaWideThreshold ? kLumaWidthLarge : kLumaWidthSmall;
    const uint32_t lumaHeight = H > kLumaTallThreshold ? kLumaHeightLarge : kLumaHeightSmall;
    LumaBuffer.Create(L"Luma Buffer", lumaWidth, lumaHeight, 1, DXGI_FORMAT_R8_UINT);
    // Each level halves both sides by shifting, rounding down: from 640x384, level 1 is 320x192
    // and level 2 is 160x96.
    for (uint32_t level = 0; level < kBloomLevels; ++level) {
        for (uint32_t pair = 0; pair < 2; ++pair)
            BloomBuffers[level][pair].Create(kBloomNames[level][pair], lumaWidth >> level, lumaHeight >> level, 1,
                                             HdrColorFormat);
    }

    // One entry per four native pixels plus the slack: 1920x1080 gives 518400 + 128 = 518528
    // entries of 4 bytes each.
    const uint32_t fxaaQueueCount = W * H / 4 + kFxaaQueueSlack;
    FxaaWorkQueue.Create(L"FXAA Work Queue", fxaaQueueCount, kWordSize);
    FxaaColorQueue.Create(L"FXAA Color Queue", fxaaQueueCount, kWordSize);
    // Two 4-byte counters, cleared by Initialize right after creation.
    FxaaWorkCounters.Create(L"FXAA Work Counters", kFxaaWorkCounterCount, kWordSize);
}

} // namespace

namespace RenderTargets {

// Shared by the main colour, bloom and bicubic intermediate targets.
const DXGI_FORMAT HdrColorFormat = DXGI_FORMAT_R11G11B10_FLOAT;

ColorBuffer MainColorBuffer;
ColorBuffer MotionVectorBuffer;
ColorBuffer PostEffectsBuffer;
ColorBuffer GbufferColor;
ColorBuffer GbufferNormal;
ColorBuffer GbufferMaterial;
ColorBuffer LinearDepth[2];
ColorBuffer MinMaxDepth8;
ColorBuffer MinMaxDepth16;
ColorBuffer MinMaxDepth32;
// Clears to depth 0 and stencil 0.
DepthBuffer SceneDepthBuffer(0.0f, 0);

ColorBuffer SsaoFullRes(1.0f, 1.0f, 1.0f, 1.0f);
ColorBuffer DepthDownsized[4];
ColorBuffer DepthDeinterleaved[4];
ColorBuffer AoReinterleaved[4];
ColorBuffer AoSmoothed[3];
ColorBuffer AoHighQuality[4];

ShadowBuffer ShadowMap;

ColorBuffer DofTileClassification[2];
ColorBuffer DofPresortBuffer;
ColorBuffer DofPrefilterBuffer;
ColorBuffer DofBlurColor[2];
ColorBuffer DofForegroundAlpha[2];
StructuredBuffer DofWorkQueue;
StructuredBuffer DofFastQueue;
StructuredBuffer DofFixupQueue;

ColorBuffer TemporalColor[2];
ColorBuffer MotionBlurPrepBuffer;

ColorBuffer LuminanceBuffer;
ByteAddressBuffer HistogramBuffer;
ColorBuffer LumaBuffer;
ColorBuffer BloomBuffers[kBloomLevels][2];

ByteAddressBuffer FxaaWorkQueue;
// Element format for the typed views of the FXAA colour queue.
TypedBuffer FxaaColorQueue(DXGI_FORMAT_R11G11B10_FLOAT);
ByteAddressBuffer FxaaWorkCounters;

ColorBuffer GenMipsBuffer;

ColorBuffer UiOverlay;
ColorBuffer BicubicIntermediate;

void Initialize(uint32_t nativeWidth, uint32_t nativeHeight)
{
    // Every clear recorded below goes on this one recorder and is submitted by Finish at the end.
    CommandRecorder& recorder = CommandRecorder::Begin();

    CreateSceneTargets(nativeWidth, nativeHeight);
    // Recorded only after CreateSceneTargets has made the scene targets, including both temporal
    // colour targets.
    TemporalAA::ClearHistoryBuffers(recorder);
    CreatePostTargets(nativeWidth, nativeHeight);
    // A counter buffer the device could not make has nothing to clear.
    if (FxaaWorkCounters.GetResource() != nullptr)
        recorder.GetComputeRecorder().ClearUav(FxaaWorkCounters, FxaaWorkCounters.GetUav());

    GenMipsBuffer.Create(L"GenMips", nativeWidth, nativeHeight, 0, DXGI_FORMAT_R11G11B10_FLOAT);
    // Creates the display-sized targets for the first time; the same function can be called again
    // on its own to remake them.
    ResizeDisplayTargets(nativeWidth, nativeHeight);

    recorder.Finish();
}

// Only these two targets depend on the display size. The UI overlay takes the full display size,
// while the bicubic intermediate pairs the display width with the native height; the nativeWidth
// parameter is not read.
void ResizeDisplayTargets(uint32_t /*nativeWidth*/, uint32_t nativeHeight)
{
    UiOverlay.Create(L"UI Overlay", Graphics::DisplayWidth, Graphics::DisplayHeight, 1, DXGI_FORMAT_R8G8B8A8_UNORM);
    BicubicIntermediate.Create(L"Bicubic Intermediate", Graphics::DisplayWidth, nativeHeight, 1, HdrColorFormat);
}

// Releases every target created above through its own Destroy. Structured buffers also release
// their counters, and the resources of depth buffers and GPU buffers wait in the retired list
// until the queues pass them.
void DestroyRenderTargets()
{
    SceneDepthBuffer.Destroy();
    MainColorBuffer.Destroy();
    MotionVectorBuffer.Destroy();
    UiOverlay.Destroy();
    BicubicIntermediate.Destroy();
    PostEffectsBuffer.Destroy();
    GbufferColor.Destroy();
    GbufferNormal.Destroy();
    GbufferMaterial.Destroy();
    ShadowMap.Destroy();
    SsaoFullRes.Destroy();
    LinearDepth[0].Destroy();
    LinearDepth[1].Destroy();
    MinMaxDepth8.Destroy();
    MinMaxDepth16.Destroy();
    MinMaxDepth32.Destroy();
    for (ColorBuffer& buffer : DepthDownsized)
        buffer.Destroy();
    for (ColorBuffer& buffer : DepthDeinterleaved)
        buffer.Destroy();
    for (ColorBuffer& buffer : AoReinterleaved)
        buffer.Destroy();
    for (ColorBuffer& buffer : AoSmoothed)
        buffer.Destroy();
    for (ColorBuffer& buffer : AoHighQuality)
        buffer.Destroy();
    DofTileClassification[0].Destroy();
    DofTileClassification[1].Destroy();
    DofPresortBuffer.Destroy();
    DofPrefilterBuffer.Destroy();
    DofBlurColor[0].Destroy();
    DofBlurColor[1].Destroy();
    DofForegroundAlpha[0].Destroy();
    DofForegroundAlpha[1].Destroy();
    DofWorkQueue.Destroy();
    DofFastQueue.Destroy();
    DofFixupQueue.Destroy();
    MotionBlurPrepBuffer.Destroy();
    LuminanceBuffer.Destroy();
    TemporalColor[0].Destroy();
    TemporalColor[1].Destroy();
    // Binding by reference to each two-element row visits both members of every bloom level.
    for (ColorBuffer(&level)[2] : BloomBuffers) {
        level[0].Destroy();
        level[1].Destroy();
    }
    LumaBuffer.Destroy();
    HistogramBuffer.Destroy();
    FxaaWorkCounters.Destroy();
    FxaaWorkQueue.Destroy();
    FxaaColorQueue.Destroy();
    GenMipsBuffer.Destroy();
}

} // namespace RenderTargets
