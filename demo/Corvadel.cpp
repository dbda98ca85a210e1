/*
 * Sets up and drives the demo's main scene renderer. Startup builds one root signature and a
 * family of pipelines, each copied from an earlier one. It fills the lighting descriptor slots,
 * builds the scene and the particle effects, forces the effect settings, and seeds rand just
 * before creating the animated instances. Update runs every frame: it handles the magnifier
 * buttons, moves the camera, derives the sun direction from two settings, sets up the jittered
 * viewport and advances the current part's instances. BuildWorldConstant and BuildLightConstant
 * fill the per-pass constant blocks from the camera, the sun shadow, the light manager and the
 * settings.
 */
#include "demo/Corvadel.h"

#include <windows.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "CompiledShaders/CutoutPS.h"
#include "CompiledShaders/DeferredLightingPS.h"
#include "CompiledShaders/DepthVS.h"
#include "CompiledShaders/ForwardPS.h"
#include "CompiledShaders/ForwardPlusPS.h"
#include "CompiledShaders/GBufferPS.h"
#include "CompiledShaders/ModelVS.h"
#include "CompiledShaders/ScreenQuadVS.h"
#include "CompiledShaders/TileCountPS.h"
#include "demo/BuildConfig.h"
#include "demo/LightManager.h"
#include "demo/Scene.h"
#include "demo/SceneShaders.h"
#include "demo/SkyPass.h"
#include "effects/FXAA.h"
#include "effects/MotionBlur.h"
#include "effects/ParticleEffects.h"
#include "effects/PostEffects.h"
#include "effects/SSAO.h"
#include "effects/TemporalAA.h"
#include "engine/framework/Input.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"
#include "engine/resources/TextureManager.h"

using namespace DirectX;

namespace {

// The order of these labels must match the kLighting values stored in LightingModel.
const char* const kLightingModelLabels[] = {"Forward", "Forward+", "Deferred"};
constexpr int32_t kLightingModelCount = 3;

// Labels of "Graphics/Display/Magnify Pixels".
constexpr int32_t kMagnifierLabelCount = 5;

// Not the full-precision pi: the sun's height is fixed by this constant.
constexpr float kHalfTurnApprox = 3.14159f;

// The anisotropic wrap sampler of the materials.
D3D12_SAMPLER_DESC MaterialSampler()
{
    D3D12_SAMPLER_DESC desc = {};
    desc.Filter = D3D12_FILTER_ANISOTROPIC;
    desc.AddressU = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    desc.AddressV = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    desc.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    desc.MipLODBias = 0.0f;
    desc.MaxAnisotropy = 8;
    // With a plain anisotropic filter the comparison function has no effect.
    desc.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    desc.BorderColor[0] = desc.BorderColor[1] = desc.BorderColor[2] = desc.BorderColor[3] = 1.0f;
    desc.MinLOD = 0.0f;
    // An unbounded maximum lets every mip level be sampled.
    desc.MaxLOD = FLT_MAX;
    return desc;
}

// The state that every scene pipeline shares. Each pipeline below adds the rest or inherits it
// from the pipeline it copies.
void SetupScenePipeline(GraphicsPipeline& pipeline, const ShaderRootSignature& rootSignature)
{
    pipeline.SetRootSignature(rootSignature);
    pipeline.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    // Writes every sample.
    pipeline.SetSampleMask(0xFFFFFFFFu);
    pipeline.SetInputLayout(SceneShaders::kInputElementCount, SceneShaders::kInputLayout);
}

} // namespace

// Registered in this order. The second "Ambient Intensity" and "Sun Light
// Intensity" replace the first ones in the settings tree and file; the render
// paths read the first ones, which therefore keep their defaults.
EnumVar LightingModel("LightingModel", kLightingForwardPlus, kLightingModelCount, kLightingModelLabels);
ExpVar SunLightIntensity("Application/Lighting/Sun Light Intensity", 4.0f, 0.0f, 16.0f, 10.1f);
ExpVar AmbientIntensity("Application/Lighting/Ambient Intensity", 0.1f, -16.0f, 16.0f, 0.1f);
static ExpVar s_SunLightIntensityEntry("Application/Lighting/Sun Light Intensity", 0.0f, 0.0f, 0.0f, 0.0f);
static ExpVar s_AmbientIntensityEntry("Application/Lighting/Ambient Intensity", 0.0f, 0.0f, 0.0f, 0.0f);
// Used directly as the sun's azimuth in radians.
NumVar SunOrientation("Application/Lighting/Sun Orientation", -0.5f, -100.0f, 100.0f, 0.1f);
// The range 0 to 1 maps to a sun height from the horizon to almost straight up.
NumVar SunInclination("Application/Lighting/Sun Inclination", 0.75f, 0.0f, 1.0f, 0.01f);
NumVar ShadowDimX("Application/Lighting/Shadow Dim X", 5000.0f, 1000.0f, 10000.0f, 100.0f);
NumVar ShadowDimY("Application/Lighting/Shadow Dim Y", 3000.0f, 1000.0f, 10000.0f, 100.0f);
NumVar ShadowDimZ("Application/Lighting/Shadow Dim Z", 3000.0f, 1000.0f, 10000.0f, 100.0f);
BoolVar ShowWaveTileCounts("Application/Forward+/Show Wave Tile Counts", false);

// Acts only when the flag changes. Turning tile counts on saves and clears HDR, and turning them
// off restores the saved value, so any HDR change made while counts are shown is overwritten.
void TileCountHdrSwitch::Update(bool showTileCounts, bool& hdrEnable)
{
    if (showTileCounts == lastShown)
        return;
    if (showTileCounts) {
        savedHdrEnable = hdrEnable;
        hdrEnable = false;
    } else {
        hdrEnable = savedHdrEnable;
    }
    lastShown = showTileCounts;
}

// Each slot index and register comes from SceneShaders, which the shaders must match. Camera and
// mesh constants reach only the vertex stage, the world constants reach every stage, and the rest
// reach only the pixel stage.
void Corvadel::CreateRootSignature()
{
    using namespace SceneShaders;
    m_RootSignature.Reset(kRootParameterCount, kStaticSamplerCount);
    m_RootSignature[kCameraConstants].MakeConstantBuffer(kCameraRegister, D3D12_SHADER_VISIBILITY_VERTEX);
    m_RootSignature[kLightConstants].MakeConstantBuffer(kLightRegister, D3D12_SHADER_VISIBILITY_PIXEL);
    m_RootSignature[kMaterialTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, kMaterialRegister,
                                                   kMaterialTableSize, D3D12_SHADER_VISIBILITY_PIXEL);
    m_RootSignature[kLightingTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, kLightingRegister,
                                                   kLightingTableSize, D3D12_SHADER_VISIBILITY_PIXEL);
    m_RootSignature[kMeshConstants].MakeConstants(kMeshConstantsRegister, kMeshConstantCount,
                                                  D3D12_SHADER_VISIBILITY_VERTEX);
    m_RootSignature[kGBufferTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, kGBufferRegister,
                                                  kGBufferTableSize, D3D12_SHADER_VISIBILITY_PIXEL);
    m_RootSignature[kWorldConstants].MakeConstantBuffer(kWorldRegister, D3D12_SHADER_VISIBILITY_ALL);
    m_RootSignature.AddStaticSampler(kMaterialSampler, MaterialSampler(), D3D12_SHADER_VISIBILITY_PIXEL);
    m_RootSignature.AddStaticSampler(kShadowSampler, CommonStates::ShadowSampler, D3D12_SHADER_VISIBILITY_PIXEL);
    // The input-assembler flag is needed because every scene pipeline sets an input layout.
    m_RootSignature.Finalize(L"Corvadel", D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
}

void Corvadel::CreatePipelines()
{
    // The render targets must already exist, because their formats are read here.
    const DXGI_FORMAT colorFormat = RenderTargets::MainColorBuffer.GetFormat();
    const DXGI_FORMAT depthFormat = RenderTargets::SceneDepthBuffer.GetFormat();
    const DXGI_FORMAT shadowFormat = RenderTargets::ShadowMap.GetFormat();

    // The depth pipeline is the base; every later pipeline copies one built before it and
    // overrides only what differs.
    SetupScenePipeline(m_DepthPipeline, m_RootSignature);
    m_DepthPipeline.SetRasterizerState(CommonStates::DefaultRaster);
    m_DepthPipeline.SetBlendState(CommonStates::NoColorWriteBlend);
    m_DepthPipeline.SetDepthStencilState(CommonStates::DepthReadWrite);
    // No colour target and no pixel shader, so only depth is written.
    m_DepthPipeline.SetRenderTargetFormats(0, nullptr, depthFormat);
    m_DepthPipeline.SetVertexShader(g_pDepthVS, sizeof(g_pDepthVS));
    m_DepthPipeline.Finalize();

    // Built for completeness; no pass binds it.
    m_CutoutDepthPipeline = m_DepthPipeline;
    m_CutoutDepthPipeline.SetPixelShader(g_pCutoutPS, sizeof(g_pCutoutPS));
    m_CutoutDepthPipeline.SetRasterizerState(CommonStates::TwoSidedRaster);
    m_CutoutDepthPipeline.Finalize();

    // Keeps the depth vertex shader, but uses the shadow rasterizer and the shadow map's format.
    m_ShadowPipeline = m_DepthPipeline;
    m_ShadowPipeline.SetRasterizerState(CommonStates::ShadowRaster);
    m_ShadowPipeline.SetRenderTargetFormats(0, nullptr, shadowFormat);
    m_ShadowPipeline.Finalize();

    m_CutoutShadowPipeline = m_ShadowPipeline;
    m_CutoutShadowPipeline.SetPixelShader(g_pCutoutPS, sizeof(g_pCutoutPS));
    m_CutoutShadowPipeline.SetRasterizerState(CommonStates::ShadowTwoSidedRaster);
    m_CutoutShadowPipeline.Finalize();

    m_ForwardPlusPipeline = m_DepthPipeline;
    m_ForwardPlusPipeline.SetBlendState(CommonStates::OpaqueBlend);
    // With an equal depth test, shading lands only where the depth pass already wrote the same
    // surface, so the depth pass must run first with the same geometry.
    m_ForwardPlusPipeline.SetDepthStencilState(CommonStates::DepthEqual);
    m_ForwardPlusPipeline.SetRenderTargetFormats(1, &colorFormat, depthFormat);
    m_ForwardPlusPipeline.SetVertexShader(g_pModelVS, sizeof(g_pModelVS));
    m_ForwardPlusPipeline.SetPixelShader(g_pForwardPlusPS, sizeof(g_pForwardPlusPS));
    m_ForwardPlusPipeline.Finalize();

    const DXGI_FORMAT gbufferFormats[3] = {RenderTargets::GbufferColor.GetFormat(),
                                           RenderTargets::GbufferNormal.GetFormat(),
                                           RenderTargets::GbufferMaterial.GetFormat()};
    // Copied from Forward+, so it keeps the model vertex shader and the equal depth test, now with
    // three G-buffer targets.
    m_GBufferPipeline = m_ForwardPlusPipeline;
    m_GBufferPipeline.SetRenderTargetFormats(3, gbufferFormats, depthFormat);
    m_GBufferPipeline.SetPixelShader(g_pGBufferPS, sizeof(g_pGBufferPS));
    m_GBufferPipeline.Finalize();

    // A full-screen pass with no depth target cannot test depth: the test
    // the copy would inherit is turned off.
    m_DeferredLightingPipeline = m_ForwardPlusPipeline;
    m_DeferredLightingPipeline.SetRenderTargetFormats(1, &colorFormat, DXGI_FORMAT_UNKNOWN);
    m_DeferredLightingPipeline.SetDepthStencilState(CommonStates::DepthDisabled);
    m_DeferredLightingPipeline.SetVertexShader(g_pScreenQuadVS, sizeof(g_pScreenQuadVS));
    m_DeferredLightingPipeline.SetPixelShader(g_pDeferredLightingPS, sizeof(g_pDeferredLightingPS));
    m_DeferredLightingPipeline.Finalize();

    // The forward variants and the tile-count pipeline differ from Forward+ only in their pixel
    // shader or rasterizer.
    m_ForwardPipeline = m_ForwardPlusPipeline;
    m_ForwardPipeline.SetPixelShader(g_pForwardPS, sizeof(g_pForwardPS));
    m_ForwardPipeline.Finalize();

    m_ForwardPlusTwoSidedPipeline = m_ForwardPlusPipeline;
    m_ForwardPlusTwoSidedPipeline.SetRasterizerState(CommonStates::TwoSidedRaster);
    m_ForwardPlusTwoSidedPipeline.Finalize();

    m_TileCountPipeline = m_ForwardPlusPipeline;
    m_TileCountPipeline.SetPixelShader(g_pTileCountPS, sizeof(g_pTileCountPS));
    m_TileCountPipeline.Finalize();
}

void Corvadel::Startup()
{
    CreateRootSignature();
    CreatePipelines();

    // The SSAO and shadow slots exist before the scene does. The light slots are filled only once
    // the scene's light manager exists.
    m_LightingSrvs[SceneShaders::kSsaoSlot] = RenderTargets::SsaoFullRes.GetSrv();
    m_LightingSrvs[SceneShaders::kSunShadowSlot] = RenderTargets::ShadowMap.GetDepthSrv();

    TextureManager::Initialize(L"Textures/");
    m_Scene = new Scene();
    m_Scene->Build(0);

    CreateParticleEffects();

    // The effect settings that start-up forces, SSAO last.
    MotionBlur::Enable = true;
    TemporalAA::Enable = true;
    FXAA::Enable = false;
    PostEffects::HdrEnable = true;
    PostEffects::HdrAdaptiveExposure = true;
    SSAO::Enable = true;

    SkyPass::Initialize();

    LightManager& lights = m_Scene->GetLightManager();
    m_LightingSrvs[SceneShaders::kLightBufferSlot] = lights.GetLightBuffer().GetSrv();
    m_LightingSrvs[SceneShaders::kLightShadowArraySlot] = lights.GetLightShadowArray().GetSrv();
    m_LightingSrvs[SceneShaders::kLightGridSlot] = lights.GetLightGrid().GetSrv();
    m_LightingSrvs[SceneShaders::kLightGridBitMaskSlot] = lights.GetLightGridBitMask().GetSrv();

    // Lighting restarts as Forward+ whatever value the settings held.
    m_RenderClock = 0.0f;
    LightingModel = kLightingForwardPlus;

    // Seeding right before CreateDemoInstances gives a new layout on each run. Runs started within
    // the same second get the same layout.
    srand(static_cast<unsigned>(_time64(nullptr)));
    CreateDemoInstances(InstanceCount, m_MinionInstances, m_MonitorInstances, m_TorusInstances, m_TorusRowInstances);
}

void Corvadel::CreateParticleEffects()
{
    struct Effect {
        const wchar_t* sprite;
        uint32_t maxParticles;
        XMFLOAT4 sizeRange;
    };
    // The four effects differ only in sprite, particle budget and size range.
    static const Effect kEffects[] = {
        {L"vorlen.dds", 8100, {4.0f, 8.0f, 4.0f, 8.0f}},
        {L"sun1.dds", 4100, {4.0f, 8.0f, 4.0f, 8.0f}},
        {L"tralbo1.dds", 3100, {2.0f, 4.0f, 2.0f, 4.0f}},
        {L"mostre2.dds", 2100, {2.0f, 4.0f, 2.0f, 4.0f}},
    };
    // Every particle starts and ends white and transparent.
    const XMFLOAT4 clearWhite = {1.0f, 1.0f, 1.0f, 0.0f};
    // Every effect shares this emitter point.
    const XMFLOAT3 emitter = {1.0f, 10.5f, 1.0f};

    for (const Effect& effect : kEffects) {
        ParticleEffectDesc desc;
        desc.StartColorRange = {clearWhite, clearWhite};
        desc.EndColorRange = {clearWhite, clearWhite};
        desc.Emission.LastEmitPosW = emitter;
        desc.Emission.EmitPosW = emitter;
        desc.Emission.FloorHeight = -120.5f;
        desc.Emission.Gravity = {0.0f, 2.0f, 0.0f};
        desc.Emission.MaxParticles = effect.maxParticles;
        desc.SpawnRate = 564.0f;
        desc.LifetimeRange = {1.0f, 123.0f};
        desc.MassRange = {2.5f, 15.0f};
        desc.SpawnSpread = {70.0f, 70.0f, 70.0f};
        // The effects never expire.
        desc.EffectDuration = FLT_MAX;
        desc.VelocityRange = {1.0f, 1.0f, 1.0f, 180.0f};
        desc.SizeRange = effect.sizeRange;
        desc.SpriteTexturePath = effect.sprite;
        ParticleEffects::AddEffect(desc);
    }
}

void Corvadel::Cleanup()
{
    m_Scene->GetLightManager().Shutdown();
    // The sky's stand-in cube is ours, not the texture manager's: it must go
    // while the device still exists.
    SkyPass::Shutdown();
}

XMVECTOR Corvadel::SunDirectionOf(float inclination, float orientation)
{
    // The setting's 0 to 1 becomes an elevation of 0 to about π/2. For example, 0.75 gives about
    // 1.178 rad, and with orientation -0.5 the direction is about (0.336, 0.924, -0.184).
    const float i = inclination * kHalfTurnApprox * 0.5f;
    const float o = orientation;
    const XMVECTOR v = XMVectorSet(std::cos(o) * std::cos(i), std::sin(i), std::sin(o) * std::cos(i), 0.0f);
    const float length = XMVectorGetX(XMVector3Length(v));
    // The vector already has unit length by construction. Scaling only removes rounding, and the
    // length test avoids dividing by zero.
    return length > 0.0f ? XMVectorScale(v, 1.0f / length) : v;
}

void Corvadel::Update(float deltaT, int part)
{
    // The left shoulder wraps backwards, so 0 goes to 4. If both shoulders are pressed in one
    // frame, only the left one counts.
    if (Input::WasJustPressed(Input::PadLeftShoulder))
        MagnifyPixels = (MagnifyPixels + kMagnifierLabelCount - 1) % kMagnifierLabelCount;
    else if (Input::WasJustPressed(Input::PadRightShoulder))
        MagnifyPixels = (MagnifyPixels + 1) % kMagnifierLabelCount;

    ActiveScene->UpdateCamera(deltaT);

    XMStoreFloat4(&m_SunDirection, SunDirectionOf(SunInclination, SunOrientation));

    const ColorBuffer& target = RenderTargets::MainColorBuffer;
    // The temporal AA jitter goes into the viewport origin. The scissor below covers the whole
    // target without the jitter.
    TemporalAA::GetJitter(m_MainViewport.TopLeftX, m_MainViewport.TopLeftY);
    m_MainViewport.Width = static_cast<float>(target.GetWidth());
    m_MainViewport.Height = static_cast<float>(target.GetHeight());
    m_MainViewport.MinDepth = 0.0f;
    m_MainViewport.MaxDepth = 1.0f;
    m_MainScissor = {0, 0, static_cast<LONG>(target.GetWidth()), static_cast<LONG>(target.GetHeight())};

    // Only the set that the current part shows moves in this frame.
    AdvanceDemoInstances(part, m_MinionInstances, m_MonitorInstances, m_TorusInstances, m_TorusRowInstances);
}

WorldConstant Corvadel::BuildWorldConstant() const
{
    const PerspectiveCamera& camera = ActiveScene->GetCamera();
    WorldConstant world = {};
    // Inverses of the camera's projection, view and view-projection matrices. Passing null skips
    // the determinant output.
    XMStoreFloat4x4(&world.g_projection_to_camera, XMMatrixInverse(nullptr, camera.GetProjMatrix()));
    XMStoreFloat4x4(&world.g_camera_to_world, XMMatrixInverse(nullptr, camera.GetViewMatrix()));
    XMStoreFloat4x4(&world.g_projection_to_world, XMMatrixInverse(nullptr, camera.GetViewProjMatrix()));
    XMStoreFloat4x4(&world.g_model_to_shadow, m_SunShadow.GetShadowMatrix());
    // Update must have run first, so that the viewport size is not zero.
    world.g_inv_viewport = {1.0f / m_MainViewport.Width, 1.0f / m_MainViewport.Height, 0.0f, 0.0f};
    XMStoreFloat3(&world.g_viewer_pos, camera.GetPosition());
    world.g_scene_lengh = ActiveScene->GetSceneLength();
    return world;
}

void Corvadel::UploadWorldConstants(GraphicsRecorder& recorder)
{
    m_WorldConstant = BuildWorldConstant();
    recorder.SetConstantBuffer(SceneShaders::kWorldConstants, &m_WorldConstant, sizeof(m_WorldConstant));
}

LightConstant Corvadel::BuildLightConstant(bool whiteLight) const
{
    // White light sets both intensities to 1 and ignores the settings.
    const float sun = whiteLight ? 1.0f : SunLightIntensity.GetValue();
    const float ambient = whiteLight ? 1.0f : AmbientIntensity.GetValue();
    const uint32_t tile = static_cast<uint32_t>(static_cast<int32_t>(LightManager::LightGridDim));
    const uint32_t width = RenderTargets::MainColorBuffer.GetWidth();
    const uint32_t height = RenderTargets::MainColorBuffer.GetHeight();
    const LightManager& lights = ActiveScene->GetLightManager();

    LightConstant constants = {};
    constants.SunDirection = m_SunDirection;
    constants.SunColor = {sun, sun, sun, sun};
    constants.AmbientColor = {ambient, ambient, ambient, ambient};
    // Only x is filled: the reciprocal of the shadow map's width.
    constants.ShadowTexelSize = {1.0f / static_cast<float>(RenderTargets::ShadowMap.GetWidth()), 0.0f, 0.0f, 0.0f};
    constants.InvTileDim = {1.0f / static_cast<float>(tile), 1.0f / static_cast<float>(tile), 0.0f, 0.0f};
    // Rounds up, so partial tiles count. For example, with a tile of 16, 1920 by 1080 gives 120 by
    // 68.
    constants.TileCount = {(width + tile - 1) / tile, (height + tile - 1) / tile, 0, 0};
    // The light manager's first cone light and first shadowed light indices.
    constants.FirstLightIndex = {lights.GetFirstConeLight(), lights.GetFirstShadowedLight(), 0, 0};
    return constants;
}
