// The demo's application: the root signature and the ten pipelines of the
// scene passes, the scene, the sun and its shadow camera, the frame viewport,
// the four sets of animated instances, and each frame's update, constants,
// render paths and scene drawing.
#pragma once

#include <DirectXMath.h>
#include <d3d12.h>

#include <cstdint>
#include <vector>

#include "demo/AnimatedInstance.h"
#include "demo/AssimpModel.h"
#include "demo/FrameConstants.h"
#include "demo/ShadowCamera.h"
#include "engine/framework/EngineTuning.h"
#include "engine/framework/GameCore.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"

class GraphicsRecorder;
class Scene;

// Which meshes a masked list draw takes, by their material's cut-out flag.
enum PassMask : uint32_t {
    PassOpaque = 1,
    PassCutout = 2,
};

// Turns HDR off while the light grid's tile counts are shown, and back on
// when they are hidden. One switch serves every render path, so the flag
// saved in one part is the one restored in the next.
struct TileCountHdrSwitch {
    bool lastShown = false;
    bool savedHdrEnable = false;

    void Update(bool showTileCounts, bool& hdrEnable);
};

// The lighting model the colour pass uses ("LightingModel").
enum LightingModelIndex : int32_t {
    kLightingForward = 0,
    kLightingForwardPlus = 1,
    kLightingDeferred = 2,
};

extern NumVar ShadowDimX;
extern NumVar ShadowDimY;
extern NumVar ShadowDimZ;
extern BoolVar ShowWaveTileCounts;
extern EnumVar LightingModel;
extern ExpVar AmbientIntensity;
extern ExpVar SunLightIntensity;
extern NumVar SunInclination;
extern NumVar SunOrientation;

class Corvadel : public GameCore::IGameApp {
public:
    Corvadel() = default;

    void Startup() override;
    void Cleanup() override;
    void Update(float deltaT, int part) override;
    void RenderScene(int part) override;
    void RenderScenePart2(int part) override;
    void RenderScenePart3(int part) override;
    void RenderScenePart5(int part) override;
    void RenderUI(GraphicsRecorder&) override {}

    // Start-up steps that need no scene; Startup runs them first.
    void CreateRootSignature();
    void CreatePipelines();
    // The demo's four particle effects; Startup adds them after the scene.
    void CreateParticleEffects();

    // Scene drawing. Each list draw writes the pass matrix into the vertex
    // constants and binds every model it draws; the caller has set the
    // pipeline, the render targets and the viewport.
    void BindRootSignature(GraphicsRecorder& recorder);
    // Every mesh of scene list 0.
    void DrawModelList(GraphicsRecorder& recorder, DirectX::FXMMATRIX viewProjection);
    // The meshes of scene list 3 that the mask takes.
    void DrawModelListPass(GraphicsRecorder& recorder, DirectX::FXMMATRIX viewProjection, uint32_t passMask);
    void DrawModelListFiltered(GraphicsRecorder& recorder, DirectX::FXMMATRIX viewProjection, uint32_t passMask,
                               const std::vector<AssimpModel>& models);
    // Model i moved by the transform of record i; models past the last record
    // are not drawn.
    void DrawInstancedList(GraphicsRecorder& recorder, DirectX::FXMMATRIX viewProjection, uint32_t passMask,
                           const std::vector<AnimatedInstance>& instances, const std::vector<AssimpModel>& models);
    // Scene list 4, model i moved by minion record i.
    void DrawAnimatedList(GraphicsRecorder& recorder, DirectX::FXMMATRIX viewProjection, uint32_t passMask);

    // The next light's shadow map, one per call until all eight are done.
    void RenderLightShadows(GraphicsRecorder& recorder);

    // The frame's WorldConstant, uploaded to root parameter 6.
    void UploadWorldConstants(GraphicsRecorder& recorder);
    WorldConstant BuildWorldConstant() const;
    // The sun and the light grid as the pixel shaders read them. Part 3
    // lights its hall with white sun and ambient light.
    LightConstant BuildLightConstant(bool whiteLight) const;

    // World transforms of the instanced and animated draws.
    static DirectX::XMMATRIX InstanceWorldMatrix(const AnimatedInstance& instance);
    static DirectX::XMMATRIX MinionWorldMatrix(const AnimatedInstance& instance);
    // Unit vector towards the sun for the two settings (radians of
    // orientation, inclination from 0 on the horizon to 1 straight up).
    static DirectX::XMVECTOR SunDirectionOf(float inclination, float orientation);

    const ShaderRootSignature& GetRootSignature() const { return m_RootSignature; }
    const GraphicsPipeline& GetDepthPipeline() const { return m_DepthPipeline; }
    const GraphicsPipeline& GetShadowPipeline() const { return m_ShadowPipeline; }
    const GraphicsPipeline& GetCutoutShadowPipeline() const { return m_CutoutShadowPipeline; }
    const D3D12_VIEWPORT& GetMainViewport() const { return m_MainViewport; }
    DirectX::XMVECTOR GetSunDirection() const { return DirectX::XMLoadFloat4(&m_SunDirection); }
    float GetRenderClock() const { return m_RenderClock; }
    uint32_t GetLightShadowsDone() const { return m_LightShadowsDone; }
    std::vector<AnimatedInstance>& GetMinionInstances() { return m_MinionInstances; }
    std::vector<AnimatedInstance>& GetMonitorInstances() { return m_MonitorInstances; }
    std::vector<AnimatedInstance>& GetTorusInstances() { return m_TorusInstances; }
    std::vector<AnimatedInstance>& GetTorusRowInstances() { return m_TorusRowInstances; }

private:
    // What one list draw carries from mesh to mesh.
    struct ListDrawState {
        GraphicsRecorder& recorder;
        int32_t currentMaterial;
        uint32_t passMask;
    };

    void RenderPart(int part);
    void RenderSunShadow(GraphicsRecorder& recorder, int part);
    void RenderColor(GraphicsRecorder& recorder, int part, DirectX::FXMMATRIX viewProjection);
    void RenderDeferred(GraphicsRecorder& recorder, DirectX::FXMMATRIX viewProjection);
    void DrawPrePass(GraphicsRecorder& recorder, int part, DirectX::FXMMATRIX viewProjection);
    void DrawShadowCasters(GraphicsRecorder& recorder, int part, DirectX::FXMMATRIX viewProjection, uint32_t passMask);
    void DrawForwardColor(GraphicsRecorder& recorder, int part, DirectX::FXMMATRIX viewProjection);

    void BindModel(GraphicsRecorder& recorder, const Model& model);
    void BindMaterial(GraphicsRecorder& recorder, const Model& model, uint32_t material);
    void DrawMesh(GraphicsRecorder& recorder, const Model& model, const Model::MeshRecord& mesh);
    // The meshes of one model that the state's mask takes.
    void DrawModelMeshes(ListDrawState& state, const Model& model, bool setMeshConstants);
    void SetPassMatrix(GraphicsRecorder& recorder, DirectX::FXMMATRIX matrix);

    D3D12_VIEWPORT m_MainViewport = {};
    D3D12_RECT m_MainScissor = {};

    ShaderRootSignature m_RootSignature;
    GraphicsPipeline m_DepthPipeline;
    GraphicsPipeline m_CutoutDepthPipeline;
    GraphicsPipeline m_ForwardPlusPipeline;
    GraphicsPipeline m_GBufferPipeline;
    GraphicsPipeline m_DeferredLightingPipeline;
    GraphicsPipeline m_ForwardPipeline;
    GraphicsPipeline m_ForwardPlusTwoSidedPipeline;
    GraphicsPipeline m_ShadowPipeline;
    GraphicsPipeline m_CutoutShadowPipeline;
    GraphicsPipeline m_TileCountPipeline;

    // t64-t69: SSAO, sun shadow, light buffer, light shadow array, light
    // grid, light grid bit mask.
    D3D12_CPU_DESCRIPTOR_HANDLE m_LightingSrvs[6] = {};

    // Lives until the process ends, as the models and textures it holds.
    Scene* m_Scene = nullptr;

    DirectX::XMFLOAT4 m_SunDirection = {0.0f, 0.0f, 0.0f, 0.0f};
    ShadowViewCamera m_SunShadow;
    float m_RenderClock = 0.0f;

    std::vector<AnimatedInstance> m_MinionInstances;
    std::vector<AnimatedInstance> m_MonitorInstances;
    std::vector<AnimatedInstance> m_TorusInstances;
    std::vector<AnimatedInstance> m_TorusRowInstances;

    // Light shadow maps rendered so far; the eight are never refreshed.
    uint32_t m_LightShadowsDone = 0;
    TileCountHdrSwitch m_TileCountHdr;
    // The frame's blocks, as last filled by the render path.
    LightConstant m_LightConstant = {};
    WorldConstant m_WorldConstant = {};
};
