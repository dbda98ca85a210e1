/*
 * Sets up and records the sky draw. Initialize builds a three-parameter root signature with two
 * static samplers, then a pipeline with no input layout for the main colour and scene depth
 * formats, then the magenta fallback cube. Render binds the view-projection and world constants,
 * picks the sky's view or the fallback's, and draws the sphere with no vertex buffer. The fallback
 * cube and its descriptor slot are file state that lives from Initialize to Shutdown, so
 * Initialize must run before any Render, and again after a Shutdown.
 */
#include "demo/SkyPass.h"

#include <d3d12.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstring>

#include "CompiledShaders/SkyPS.h"
#include "CompiledShaders/SkyVS.h"
#include "CompiledShaders/SkyVSLayout.h"
#include "demo/FrameConstants.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/DescriptorHandle.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/Camera.h"
#include "engine/resources/DDSTextureLoader.h"
#include "engine/resources/RenderTargets.h"
#include "engine/resources/TextureManager.h"

namespace {

namespace Layout = CompiledShaderLayout::SkyVS;
CORVADEL_CHECK_SHADER_MEMBER(Layout::CameraConstant, CameraConstant, modelToProjection);
static_assert(Layout::CameraConstant.size == sizeof(CameraConstant));
CORVADEL_CHECK_SHADER_MEMBER(Layout::WorldConstant, WorldConstant, g_projection_to_camera);
CORVADEL_CHECK_SHADER_MEMBER(Layout::WorldConstant, WorldConstant, g_camera_to_world);
CORVADEL_CHECK_SHADER_MEMBER(Layout::WorldConstant, WorldConstant, g_projection_to_world);
CORVADEL_CHECK_SHADER_MEMBER(Layout::WorldConstant, WorldConstant, g_model_to_shadow);
CORVADEL_CHECK_SHADER_MEMBER(Layout::WorldConstant, WorldConstant, g_inv_viewport);
CORVADEL_CHECK_SHADER_MEMBER(Layout::WorldConstant, WorldConstant, g_viewer_pos);
CORVADEL_CHECK_SHADER_MEMBER(Layout::WorldConstant, WorldConstant, g_scene_lengh);
// The count ties the shader's block to the seven members checked above, so a shader member with no
// check line fails here.
static_assert(ShaderLayout::MemberCount(Layout::WorldConstant) == 7);
static_assert(Layout::WorldConstant.size == sizeof(WorldConstant));

// These registers must agree with those the sky shaders declare and with the header's enum
// comments (b0, b2, t0). The sampler count must cover the two AddStaticSampler calls in
// Initialize.
constexpr UINT kCameraRegister = 0;
constexpr UINT kWorldRegister = 2;
constexpr UINT kSkyRegister = 0;
constexpr UINT kStaticSamplerCount = 2;
constexpr UINT kCubeFaces = 6;

// The failed-load default of the texture manager is a 2-D texture, which a
// cube lookup cannot sample; this cube of the same colour stands in for it.
constexpr uint8_t kMagentaTexel[4] = {255, 0, 255, 255};
Microsoft::WRL::ComPtr<ID3D12Resource> s_FallbackCube;
D3D12_CPU_DESCRIPTOR_HANDLE s_FallbackCubeSrv = UnsetCpuHandle();

void CreateFallbackCube()
{
    // Creation runs once; a later Initialize while the cube is still held does nothing.
    if (s_FallbackCube)
        return;
    // The slot is taken first, so a failed creation still leaves a null view to bind.
    if (IsUnset(s_FallbackCubeSrv))
        s_FallbackCubeSrv = Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV].Allocate(1);
    ID3D12Resource* cube = nullptr;
    // The cube is one texel wide and high, with one mip and six array slices, and is created
    // against the slot taken above. On failure s_FallbackCube stays null, so the next call tries
    // again and reuses the same slot.
    if (FAILED(CreateDdsResource(Graphics::Device, D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1, 1, 1, 1, kCubeFaces,
                                 DXGI_FORMAT_R8G8B8A8_UNORM, false, true, &cube, s_FallbackCubeSrv)))
        return;
    // Attach takes over the reference that CreateDdsResource returned without adding one, so the
    // ComPtr owns it and releases it in Shutdown.
    s_FallbackCube.Attach(cube);
    s_FallbackCube->SetName(L"Sky Fallback Cube");

    // Each face points at the same four-byte texel; with a 1x1 face, the row pitch and slice pitch
    // are both those four bytes.
    D3D12_SUBRESOURCE_DATA faces[kCubeFaces];
    for (D3D12_SUBRESOURCE_DATA& face : faces)
        face = {kMagentaTexel, sizeof(kMagentaTexel), sizeof(kMagentaTexel)};
    UploadDdsSubresources(cube, kCubeFaces, faces);
}

} // namespace

namespace SkyPass {

ShaderRootSignature SkyRootSignature;
GraphicsPipeline SkyPipeline;

void Initialize()
{
    SkyRootSignature.Reset(kRootParameterCount, kStaticSamplerCount);
    SkyRootSignature[kCameraConstants].MakeConstantBuffer(kCameraRegister, D3D12_SHADER_VISIBILITY_VERTEX);
    SkyRootSignature[kWorldConstants].MakeConstantBuffer(kWorldRegister, D3D12_SHADER_VISIBILITY_VERTEX);
    SkyRootSignature[kSkyTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, kSkyRegister, 1,
                                               D3D12_SHADER_VISIBILITY_PIXEL);
    // These are s0 and s1; their count must equal the kStaticSamplerCount given to Reset.
    SkyRootSignature.AddStaticSampler(0, CommonStates::LinearClampSampler);
    SkyRootSignature.AddStaticSampler(1, CommonStates::LinearBorderSampler);
    SkyRootSignature.Finalize(L"SkyPass");

    SkyPipeline.SetRootSignature(SkyRootSignature);
    SkyPipeline.SetRasterizerState(CommonStates::DefaultRaster);
    SkyPipeline.SetBlendState(CommonStates::OpaqueBlend);
    SkyPipeline.SetDepthStencilState(CommonStates::DepthReadWrite);
    SkyPipeline.SetSampleMask(0xFFFFFFFFu);
    SkyPipeline.SetInputLayout(0, nullptr);
    SkyPipeline.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    SkyPipeline.SetRenderTargetFormat(RenderTargets::MainColorBuffer.GetFormat(),
                                      RenderTargets::SceneDepthBuffer.GetFormat());
    SkyPipeline.SetVertexShader(g_pSkyVS, sizeof(g_pSkyVS));
    SkyPipeline.SetPixelShader(g_pSkyPS, sizeof(g_pSkyPS));
    SkyPipeline.Finalize();

    // The cube is created last, so a failed cube still leaves the root signature and pipeline
    // built.
    CreateFallbackCube();
}

void Shutdown()
{
    s_FallbackCube = nullptr;
    // The slot went with the heaps; the next start takes one from its own.
    s_FallbackCubeSrv = UnsetCpuHandle();
}

bool IsUsableCube(const ManagedTexture* texture)
{
    if (texture == nullptr || !texture->IsValid() || texture->GetResource() == nullptr)
        return false;
    const D3D12_RESOURCE_DESC desc = texture->GetResource()->GetDesc();
    // Exactly six slices are required: the manager's one-slice 2-D default and a twelve-slice
    // array both fall back.
    return desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D && desc.DepthOrArraySize == kCubeFaces;
}

void Render(GraphicsRecorder& recorder, const PerspectiveCamera& camera, const WorldConstant& world)
{
    Render(recorder, camera.GetViewProjMatrix(), camera.SkyTexture, world);
}

void Render(GraphicsRecorder& recorder, const DirectX::XMMATRIX& viewProjection, const ManagedTexture* sky,
            const WorldConstant& world)
{
    recorder.SetRootSignature(SkyRootSignature);
    recorder.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    recorder.SetPipelineState(SkyPipeline);

    CameraConstant camera;
    // There is no model matrix: the sphere sits at the world origin, so view-projection alone
    // serves as model to projection.
    DirectX::XMStoreFloat4x4(&camera.modelToProjection, viewProjection);
    recorder.SetConstantBuffer(kCameraConstants, &camera, sizeof(camera));
    recorder.SetConstantBuffer(kWorldConstants, &world, sizeof(world));

    // A missing or non-cube sky binds the fallback's slot instead.
    const D3D12_CPU_DESCRIPTOR_HANDLE skyView = IsUsableCube(sky) ? sky->GetSRV() : s_FallbackCubeSrv;
    recorder.StageDescriptors(kSkyTable, 0, 1, &skyView);

    const D3D12_CPU_DESCRIPTOR_HANDLE colorView = RenderTargets::MainColorBuffer.GetRtv();
    recorder.SetRenderTargets(1, &colorView, RenderTargets::SceneDepthBuffer.GetDsvDepthReadOnly());
    // 240 vertices as a triangle list make 80 triangles.
    recorder.Draw(kSphereVertexCount);
}

} // namespace SkyPass
