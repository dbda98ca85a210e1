/*
 * Builds the shared "Present" root signature and the display pipelines, then records the per-frame
 * composition of the native-size scene and UI overlay into the back buffer. In SDR, the scene is
 * staged in texture slot 0, and a scale pass picked by ChooseScalePass draws it at display size;
 * bicubic does this in two passes through an intermediate. An optional magnifier pass enlarges the
 * result from the pre-display buffer, and the overlay is then blended on top. In HDR, one
 * native-size pass reads scene and overlay together. The Compute functions turn settings into the
 * root-constant structs the pixel shaders read.
 */
#include "engine/graphics/FrameComposition.h"

#include <cmath>
#include <cstddef>

#include "CompiledShaders/BicubicHorizontalUpsamplePS.h"
#include "CompiledShaders/BicubicVerticalUpsamplePS.h"
#include "CompiledShaders/BilinearUpsamplePS.h"
#include "CompiledShaders/MagnifyPixelsPS.h"
#include "CompiledShaders/OverlayCopyPS.h"
#include "CompiledShaders/PresentHDRPS.h"
#include "CompiledShaders/PresentSDRPS.h"
#include "CompiledShaders/ScreenQuadVS.h"
#include "CompiledShaders/SharpeningUpsamplePS.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/RenderTargets.h"

namespace {

// Root parameters of "Present".
constexpr UINT kTextureTable = 0;
// Six 32-bit root constants match the largest struct, SharpenConstants at 24 bytes.
constexpr UINT kConstants = 1;
constexpr UINT kBufferView = 2;
constexpr UINT kUavTable = 3;
constexpr UINT kRootParameterCount = 4;
constexpr UINT kTextureTableSize = 2;
constexpr UINT kRootConstantCount = 6;
// The buffer SRV sits in t2, after the texture table's two registers t0 and t1.
constexpr UINT kBufferViewRegister = 2;
constexpr UINT kStaticSamplerCount = 2;

// Offsets within the texture table.
constexpr UINT kColorTexSlot = 0;
constexpr UINT kOverlaySlot = 1;

// Each pass draws three vertices with no vertex buffer and no input layout bound.
constexpr UINT kFullScreenTriangle = 3;

// The rotation setting is in degrees; this is the value of pi the
// conversion uses.
constexpr float kPi = 3.14159f;

template <typename Constants>
void SetConstants(GraphicsRecorder& recorder, const Constants& constants)
{
    // The value count is the struct size over four: Bicubic 12 bytes gives 3, Sharpen 24 gives 6,
    // Magnifier 4 gives 1 and Hdr 20 gives 5, all within the six constants declared.
    recorder.SetRootConstants(kConstants, sizeof(constants) / sizeof(uint32_t), &constants);
}

// The target is moved to render-target state before its RTV is bound. The viewport and scissor
// span width by height from the origin, so a target larger than that size is only partly drawn.
void BindTarget(GraphicsRecorder& recorder, ColorBuffer& target, uint32_t width, uint32_t height)
{
    recorder.Transition(target, D3D12_RESOURCE_STATE_RENDER_TARGET);
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = target.GetRtv();
    recorder.SetRenderTargets(1, &rtv);
    recorder.SetViewportAndScissor(0, 0, width, height);
}

// Writes the texture's SRV into one slot of root parameter 0, the two-entry texture table.
void StageTexture(GraphicsRecorder& recorder, UINT slot, const ColorBuffer& texture)
{
    const D3D12_CPU_DESCRIPTOR_HANDLE srv = texture.GetSrv();
    recorder.StageDescriptors(kTextureTable, slot, 1, &srv);
}

// Separable bicubic upscale in two draws. The row pass reads the scene already staged in slot 0 by
// ComposeSdr, so its constants carry the native size. The column pass reads the intermediate, so
// its constants carry that buffer's size, display width by native height. For example, with
// 1280x720 native and 1920x1080 display, the rows fill 1920x720, and the columns stretch that to
// 1920x1080.
void DrawBicubic(GraphicsRecorder& recorder, const FrameComposition::Targets& targets, ColorBuffer& target,
                 float weight)
{
    using namespace FrameComposition;
    ColorBuffer& intermediate = *targets.bicubicIntermediate;

    // Rows first, into the display-width, native-height intermediate.
    BindTarget(recorder, intermediate, targets.displayWidth, targets.nativeHeight);
    recorder.SetPipelineState(Graphics::BicubicRowsPipeline);
    SetConstants(recorder, ComputeBicubicConstants(targets.nativeWidth, targets.nativeHeight, weight));
    recorder.Draw(kFullScreenTriangle);

    // The intermediate must leave render-target state before the column pass samples it.
    recorder.Transition(intermediate, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    BindTarget(recorder, target, targets.displayWidth, targets.displayHeight);
    recorder.SetPipelineState(Graphics::BicubicColumnsPipeline);
    SetConstants(recorder, ComputeBicubicConstants(targets.displayWidth, targets.nativeHeight, weight));
    StageTexture(recorder, kColorTexSlot, intermediate);
    recorder.Draw(kFullScreenTriangle);
}

void DrawScale(GraphicsRecorder& recorder, const FrameComposition::Targets& targets,
               const FrameComposition::SdrSettings& settings, ColorBuffer& target)
{
    using namespace FrameComposition;
    const ScalePass pass = ChooseScalePass(targets.nativeWidth, targets.nativeHeight, targets.displayWidth,
                                           targets.displayHeight, settings.upsampleFilter);
    switch (pass) {
    // Sizes are equal here, so the native size gives the same viewport as the display size.
    case ScalePass::Copy:
        recorder.SetPipelineState(Graphics::DisplayCopyPipeline);
        BindTarget(recorder, target, targets.nativeWidth, targets.nativeHeight);
        recorder.Draw(kFullScreenTriangle);
        return;
    case ScalePass::Bicubic:
        DrawBicubic(recorder, targets, target, settings.bicubicWeight);
        return;
    case ScalePass::Sharpen:
        recorder.SetPipelineState(Graphics::SharpenScalePipeline);
        BindTarget(recorder, target, targets.displayWidth, targets.displayHeight);
        // The sharpen constants are sized by the native texture the pass samples, not by the
        // display target.
        SetConstants(recorder, ComputeSharpenConstants(settings.sharpenRotationDegrees, settings.sharpenSpread,
                                                       settings.sharpenStrength, targets.nativeWidth,
                                                       targets.nativeHeight));
        recorder.Draw(kFullScreenTriangle);
        return;
    case ScalePass::Bilinear:
        recorder.SetPipelineState(Graphics::BilinearScalePipeline);
        BindTarget(recorder, target, targets.displayWidth, targets.displayHeight);
        recorder.Draw(kFullScreenTriangle);
        return;
    }
}

// Reads the scaled image from the pre-display buffer and redraws it into the back buffer at
// display size. This leaves the back buffer bound for the overlay pass that follows.
void DrawMagnified(GraphicsRecorder& recorder, const FrameComposition::Targets& targets, int32_t magnify)
{
    using namespace FrameComposition;
    recorder.Transition(*targets.preDisplay, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    recorder.SetPipelineState(Graphics::MagnifierPipeline);
    BindTarget(recorder, *targets.backBuffer, targets.displayWidth, targets.displayHeight);
    SetConstants(recorder, ComputeMagnifierConstants(magnify));
    StageTexture(recorder, kColorTexSlot, *targets.preDisplay);
    recorder.Draw(kFullScreenTriangle);
}

// Settings every display pipeline shares; each pipeline differs in blend state, pixel shader and,
// for two of them, render-target formats.
void ConfigureCommon(GraphicsPipeline& pipeline)
{
    pipeline.SetRootSignature(Graphics::DisplayRootSignature);
    pipeline.SetRasterizerState(CommonStates::TwoSidedRaster);
    pipeline.SetDepthStencilState(CommonStates::DepthDisabled);
    pipeline.SetSampleMask(0xFFFFFFFFu);
    pipeline.SetInputLayout(0, nullptr);
    pipeline.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    pipeline.SetVertexShader(g_pScreenQuadVS, sizeof(g_pScreenQuadVS));
    // No depth target, in line with the disabled depth state.
    pipeline.SetRenderTargetFormat(Graphics::SwapChainFormat, DXGI_FORMAT_UNKNOWN);
}

// Starts from a copy of OverlayBlendPipeline, which already holds the ConfigureCommon settings, so
// it must run after that pipeline is configured. The blend state and pixel shader are then
// replaced before finalizing.
template <size_t Size>
void FinalizeOpaque(GraphicsPipeline& pipeline, const unsigned char (&pixelShader)[Size])
{
    pipeline = Graphics::OverlayBlendPipeline;
    pipeline.SetBlendState(CommonStates::OpaqueBlend);
    pipeline.SetPixelShader(pixelShader, Size);
    pipeline.Finalize();
}

} // namespace

namespace Graphics {

ShaderRootSignature DisplayRootSignature;
GraphicsPipeline OverlayBlendPipeline;
GraphicsPipeline DisplayCopyPipeline;
GraphicsPipeline MagnifierPipeline;
GraphicsPipeline BilinearScalePipeline;
GraphicsPipeline BicubicRowsPipeline;
GraphicsPipeline BicubicColumnsPipeline;
GraphicsPipeline SharpenScalePipeline;
GraphicsPipeline Hdr10OutputPipeline;

void CreateDisplayPipelines()
{
    // Slot 0 is a table of two SRVs (t0, t1), and slot 1 holds six root constants at b0. Slot 2 is
    // a buffer SRV at t2, visible to the pixel shader only, and slot 3 a table of one UAV at u0.
    // Static samplers are s0 linear clamp and s1 point clamp.
    DisplayRootSignature.Reset(kRootParameterCount, kStaticSamplerCount);
    DisplayRootSignature[kTextureTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, kTextureTableSize);
    DisplayRootSignature[kConstants].MakeConstants(0, kRootConstantCount);
    DisplayRootSignature[kBufferView].MakeBufferSrv(kBufferViewRegister, D3D12_SHADER_VISIBILITY_PIXEL);
    DisplayRootSignature[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, 1);
    DisplayRootSignature.AddStaticSampler(0, CommonStates::LinearClampSampler);
    DisplayRootSignature.AddStaticSampler(1, CommonStates::PointClampSampler);
    DisplayRootSignature.Finalize(L"Present");

    ConfigureCommon(OverlayBlendPipeline);
    // Premultiplied-alpha blending lays the overlay over what the target already holds.
    OverlayBlendPipeline.SetBlendState(CommonStates::PremultipliedBlend);
    OverlayBlendPipeline.SetPixelShader(g_pOverlayCopyPS, sizeof(g_pOverlayCopyPS));
    OverlayBlendPipeline.Finalize();

    FinalizeOpaque(DisplayCopyPipeline, g_pPresentSDRPS);
    FinalizeOpaque(MagnifierPipeline, g_pMagnifyPixelsPS);
    FinalizeOpaque(BilinearScalePipeline, g_pBilinearUpsamplePS);
    FinalizeOpaque(BicubicRowsPipeline, g_pBicubicHorizontalUpsamplePS);
    // The rows land in the R11G11B10 intermediate, not in a display target.
    BicubicRowsPipeline.SetRenderTargetFormat(DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_UNKNOWN);
    // Finalize runs again so the built state picks up the changed format.
    BicubicRowsPipeline.Finalize();
    FinalizeOpaque(BicubicColumnsPipeline, g_pBicubicVerticalUpsamplePS);
    FinalizeOpaque(SharpenScalePipeline, g_pSharpeningUpsamplePS);

    // Starts from the opaque copy pipeline, then swaps in the HDR shader and declares two render
    // targets, both in the swap-chain format.
    Hdr10OutputPipeline = DisplayCopyPipeline;
    Hdr10OutputPipeline.SetPixelShader(g_pPresentHDRPS, sizeof(g_pPresentHDRPS));
    const DXGI_FORMAT hdrFormats[] = {SwapChainFormat, SwapChainFormat};
    Hdr10OutputPipeline.SetRenderTargetFormats(2, hdrFormats, DXGI_FORMAT_UNKNOWN);
    Hdr10OutputPipeline.Finalize();
}

} // namespace Graphics

namespace FrameComposition {

// Both dimensions must match to copy: 1920x1080 native on a 1920x1200 display still uses the
// chosen filter. Filter values other than 1 and 2, such as 5, fall through to bilinear.
ScalePass ChooseScalePass(uint32_t nativeWidth, uint32_t nativeHeight, uint32_t displayWidth,
                          uint32_t displayHeight, int32_t upsampleFilter)
{
    if (nativeWidth == displayWidth && nativeHeight == displayHeight)
        return ScalePass::Copy;
    if (upsampleFilter == kBicubic)
        return ScalePass::Bicubic;
    if (upsampleFilter == kSharpening)
        return ScalePass::Sharpen;
    return ScalePass::Bilinear;
}

BicubicConstants ComputeBicubicConstants(uint32_t sourceWidth, uint32_t sourceHeight, float weight)
{
    return {{sourceWidth, sourceHeight}, weight};
}

SharpenConstants ComputeSharpenConstants(float rotationDegrees, float spread, float strength, uint32_t nativeWidth,
                                         uint32_t nativeHeight)
{
    // Degrees become radians with the approximate pi above. For example, 45 degrees, spread 1 and
    // a 1920x1080 native size give x = y ≈ 0.7071, UVOffset0 ≈ (0.000368, 0.000655) and UVOffset1
    // ≈ (0.000368, -0.000655). Strength 0.1 gives WA 0.1 and WB 1.4.
    const float theta = rotationDegrees * (1.0f / 180.0f) * kPi;
    const float x = spread * std::cos(theta);
    const float y = spread * std::sin(theta);
    const float width = static_cast<float>(nativeWidth);
    const float height = static_cast<float>(nativeHeight);
    // The second offset is the first turned a quarter turn, (x, y) to (y, -x). Each component is
    // divided by the texture size to turn pixels into UV units.
    return {{x / width, y / height}, {y / width, -x / height}, strength, 1.0f + 4.0f * strength};
}

MagnifierConstants ComputeMagnifierConstants(int32_t magnify)
{
    // Magnify index 3 gives 0.25.
    return {1.0f / static_cast<float>(magnify + 1)};
}

HdrConstants ComputeHdrConstants(uint32_t nativeWidth, uint32_t nativeHeight, const HdrSettings& settings)
{
    // The reciprocal native size, so 1920x1080 gives about (0.000521, 0.000926). The signed debug
    // mode is converted to unsigned, so a negative setting becomes a large value.
    return {{1.0f / static_cast<float>(nativeWidth), 1.0f / static_cast<float>(nativeHeight)},
            settings.paperWhite,
            settings.peakBrightness,
            static_cast<uint32_t>(settings.debugMode)};
}

void ComposeSdr(const Targets& targets, const SdrSettings& settings)
{
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Present");
    // The first draw on every path samples the scene, so it leaves render-target state first.
    recorder.Transition(*targets.sceneColor, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    recorder.SetRootSignature(Graphics::DisplayRootSignature);
    recorder.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    StageTexture(recorder, kColorTexSlot, *targets.sceneColor);

    // With the magnifier on only its enlarged image reaches the back buffer.
    const bool magnified = settings.magnify != 0;
    // Without the magnifier the scale pass writes the back buffer directly. With it, the pass
    // writes the pre-display buffer, which DrawMagnified then reads.
    DrawScale(recorder, targets, settings, magnified ? *targets.preDisplay : *targets.backBuffer);
    if (magnified)
        DrawMagnified(recorder, targets, settings.magnify);

    // Blended onto whatever target and viewport the last pass left bound: the
    // back buffer, full display.
    recorder.Transition(*targets.uiOverlay, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // The overlay takes slot 0, replacing the scene, intermediate or pre-display SRV staged there;
    // only ComposeHdr stages slot 1.
    StageTexture(recorder, kColorTexSlot, *targets.uiOverlay);
    recorder.SetPipelineState(Graphics::OverlayBlendPipeline);
    recorder.Draw(kFullScreenTriangle);

    // The scene and overlay stay in pixel-shader-resource state after this.
    recorder.Transition(*targets.backBuffer, D3D12_RESOURCE_STATE_PRESENT);
    recorder.Finish();
}

void ComposeHdr(const Targets& targets, const HdrSettings& settings)
{
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Present");
    // One draw reads both textures and writes the back buffer, so all three transitions come
    // first. BindTarget is not used because the viewport here is native size, not display size.
    recorder.Transition(*targets.sceneColor, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    recorder.Transition(*targets.uiOverlay, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    recorder.Transition(*targets.backBuffer, D3D12_RESOURCE_STATE_RENDER_TARGET);

    recorder.SetRootSignature(Graphics::DisplayRootSignature);
    recorder.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    StageTexture(recorder, kColorTexSlot, *targets.sceneColor);
    StageTexture(recorder, kOverlaySlot, *targets.uiOverlay);

    // No scaling: the scene lands pixel for pixel in the top-left native-size
    // region, and the overlay is resampled into it.
    recorder.SetPipelineState(Graphics::Hdr10OutputPipeline);
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = targets.backBuffer->GetRtv();
    recorder.SetRenderTargets(1, &rtv);
    // With a 2560x1440 display and 1920x1080 native size, back-buffer pixels outside the top-left
    // 1920x1080 are not drawn.
    recorder.SetViewportAndScissor(0, 0, targets.nativeWidth, targets.nativeHeight);
    SetConstants(recorder, ComputeHdrConstants(targets.nativeWidth, targets.nativeHeight, settings));
    recorder.Draw(kFullScreenTriangle);

    recorder.Transition(*targets.backBuffer, D3D12_RESOURCE_STATE_PRESENT);
    recorder.Finish();
}

// The pointers refer to the program's buffers and own nothing. The sizes are copied at call time,
// so a Targets built before a resize keeps the old sizes.
Targets ProgramTargets(ColorBuffer& backBuffer, ColorBuffer& preDisplay)
{
    Targets targets;
    targets.sceneColor = &RenderTargets::MainColorBuffer;
    targets.uiOverlay = &RenderTargets::UiOverlay;
    targets.bicubicIntermediate = &RenderTargets::BicubicIntermediate;
    targets.preDisplay = &preDisplay;
    targets.backBuffer = &backBuffer;
    targets.nativeWidth = Graphics::NativeWidth;
    targets.nativeHeight = Graphics::NativeHeight;
    targets.displayWidth = Graphics::DisplayWidth;
    targets.displayHeight = Graphics::DisplayHeight;
    return targets;
}

// A snapshot by value; settings changed later do not reach an SdrSettings already built.
SdrSettings CurrentSdrSettings()
{
    SdrSettings settings;
    settings.upsampleFilter = Graphics::UpsampleFilterSetting;
    settings.bicubicWeight = Graphics::BicubicWeightSetting;
    settings.sharpenRotationDegrees = Graphics::SharpenRotationSetting;
    settings.sharpenSpread = Graphics::SharpenSpreadSetting;
    settings.sharpenStrength = Graphics::SharpenStrengthSetting;
    settings.magnify = MagnifyPixels;
    return settings;
}

HdrSettings CurrentHdrSettings()
{
    HdrSettings settings;
    settings.paperWhite = Graphics::PaperWhiteSetting;
    settings.peakBrightness = Graphics::PeakBrightnessSetting;
    settings.debugMode = Graphics::HdrDebugModeSetting;
    return settings;
}

} // namespace FrameComposition
