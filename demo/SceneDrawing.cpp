// The list, model and instanced draws of the scene passes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "demo/Corvadel.h"
#include "demo/Scene.h"
#include "demo/SceneShaders.h"
#include "engine/graphics/CommandRecorder.h"

using namespace DirectX;

namespace {

// Minions are modelled at a twelfth of their size; their position scales
// with them.
constexpr float kMinionScale = 12.0f;

// No material index can equal this; unsigned indices are cast to int32 to compare with it.
constexpr int32_t kNoMaterial = -1;

// The list the masked list-pass draw takes; the scene leaves it empty.
constexpr int kPassList = 3;

// 4-byte elements mean 32-bit indices; any other element size is taken as 16-bit.
uint32_t IndexBytes(const GpuBuffer& indices) { return indices.GetElementSize() == 4 ? 4u : 2u; }

} // namespace

// Only modelToProjection is filled in; callers pass either the pass matrix or an instance's world
// matrix times the view-projection.
void Corvadel::SetPassMatrix(GraphicsRecorder& recorder, FXMMATRIX matrix)
{
    CameraConstant constants;
    XMStoreFloat4x4(&constants.modelToProjection, matrix);
    recorder.SetConstantBuffer(SceneShaders::kCameraConstants, &constants, sizeof(constants));
}

void Corvadel::BindRootSignature(GraphicsRecorder& recorder)
{
    // The recorder skips a signature that is already bound.
    recorder.SetRootSignature(m_RootSignature);
    // Every draw in these passes uses triangle lists.
    recorder.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
}

// Views span each model's whole index and vertex buffers; each mesh picks its range by offsets in
// DrawMesh.
void Corvadel::BindModel(GraphicsRecorder& recorder, const Model& model)
{
    BindRootSignature(recorder);

    const ByteAddressBuffer& indices = model.GetIndexBuffer();
    D3D12_INDEX_BUFFER_VIEW indexView = {};
    indexView.BufferLocation = indices.GetGpuVirtualAddress();
    indexView.SizeInBytes = static_cast<UINT>(indices.GetBufferSize());
    indexView.Format = IndexBytes(indices) == 4 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT;
    recorder.SetIndexBuffer(indexView);

    const StructuredBuffer& vertices = model.GetVertexBuffer();
    D3D12_VERTEX_BUFFER_VIEW vertexView = {};
    vertexView.BufferLocation = vertices.GetGpuVirtualAddress();
    vertexView.SizeInBytes = static_cast<UINT>(vertices.GetBufferSize());
    vertexView.StrideInBytes = vertices.GetElementSize();
    recorder.SetVertexBuffer(0, vertexView);
}

void Corvadel::BindMaterial(GraphicsRecorder& recorder, const Model& model, uint32_t material)
{
    recorder.StageDescriptors(SceneShaders::kMaterialTable, 0, Model::kDescriptorsPerMaterial,
                              model.GetMaterialDescriptors(material));
}

void Corvadel::DrawMesh(GraphicsRecorder& recorder, const Model& model, const Model::MeshRecord& mesh)
{
    // Byte offsets become element offsets: with 16-bit indices, a mesh at byte 600 starts at index
    // 300; 960 vertex bytes at a 32-byte stride give base vertex 30.
    const UINT startIndex = mesh.indexDataByteOffset / IndexBytes(model.GetIndexBuffer());
    const INT baseVertex = static_cast<INT>(mesh.vertexDataByteOffset / model.GetVertexStride());
    recorder.DrawIndexedInstanced(mesh.indexCount, 1, startIndex, baseVertex, 0);
}

// A mesh whose material is already current is drawn as it is; any other is
// drawn when the mask takes its material, which then becomes current. The
// current material starts afresh with each model: carried over, the first
// model's material would stand for the next model's meshes of the same
// index, with the wrong textures and without the mask test.
void Corvadel::DrawModelMeshes(ListDrawState& state, const Model& model, bool setMeshConstants)
{
    state.currentMaterial = kNoMaterial;
    for (const Model::MeshRecord& mesh : model.GetMeshes()) {
        const int32_t material = static_cast<int32_t>(mesh.materialIndex);
        if (material != state.currentMaterial) {
            // Cut-out materials need the PassCutout bit and all others PassOpaque; under mask
            // PassOpaque a cut-out mesh is skipped and the current material keeps its old value.
            const uint32_t needed = model.IsMaterialCutout(mesh.materialIndex) ? PassCutout : PassOpaque;
            if ((state.passMask & needed) == 0)
                continue;
            state.currentMaterial = material;
            BindMaterial(state.recorder, model, mesh.materialIndex);
        } else if (setMeshConstants) {
            BindMaterial(state.recorder, model, mesh.materialIndex);
        }
        if (setMeshConstants) {
            // The mesh constants are its base vertex in elements and its material index, the same
            // values DrawModelList sends.
            const uint32_t constants[SceneShaders::kMeshConstantCount] = {
                mesh.vertexDataByteOffset / model.GetVertexStride(), mesh.materialIndex};
            state.recorder.SetRootConstants(SceneShaders::kMeshConstants, SceneShaders::kMeshConstantCount,
                                            constants);
        }
        DrawMesh(state.recorder, model, mesh);
    }
}

// Draws list 0 with its mesh constants and no pass mask, so each mesh is drawn under every
// pipeline a caller sets before it.
void Corvadel::DrawModelList(GraphicsRecorder& recorder, FXMMATRIX viewProjection)
{
    SetPassMatrix(recorder, viewProjection);
    for (const AssimpModel& model : ActiveScene->GetList(Scene::kPyramidList)) {
        BindModel(recorder, model);
        for (const Model::MeshRecord& mesh : model.GetMeshes()) {
            BindMaterial(recorder, model, mesh.materialIndex);
            const uint32_t constants[SceneShaders::kMeshConstantCount] = {
                mesh.vertexDataByteOffset / model.GetVertexStride(), mesh.materialIndex};
            recorder.SetRootConstants(SceneShaders::kMeshConstants, SceneShaders::kMeshConstantCount, constants);
            DrawMesh(recorder, model, mesh);
        }
    }
}

void Corvadel::DrawModelListPass(GraphicsRecorder& recorder, FXMMATRIX viewProjection, uint32_t passMask)
{
    // Draws list 3 with the mask and mesh constants; DrawModelMeshes resets the current material
    // for each model.
    SetPassMatrix(recorder, viewProjection);
    ListDrawState state = {recorder, kNoMaterial, passMask};
    for (const AssimpModel& model : ActiveScene->GetList(kPassList)) {
        BindModel(recorder, model);
        DrawModelMeshes(state, model, true);
    }
}

void Corvadel::DrawModelListFiltered(GraphicsRecorder& recorder, FXMMATRIX viewProjection, uint32_t passMask,
                                     const std::vector<AssimpModel>& models)
{
    // Sets no mesh constants, unlike the list-pass draw; the pass matrix is set again before each
    // model and after the list.
    SetPassMatrix(recorder, viewProjection);
    ListDrawState state = {recorder, kNoMaterial, passMask};
    for (const AssimpModel& model : models) {
        BindModel(recorder, model);
        SetPassMatrix(recorder, viewProjection);
        DrawModelMeshes(state, model, false);
    }
    SetPassMatrix(recorder, viewProjection);
}

void Corvadel::DrawInstancedList(GraphicsRecorder& recorder, FXMMATRIX viewProjection, uint32_t passMask,
                                 const std::vector<AnimatedInstance>& instances,
                                 const std::vector<AssimpModel>& models)
{
    SetPassMatrix(recorder, viewProjection);
    ListDrawState state = {recorder, kNoMaterial, passMask};
    // The monitor list holds one model more than there are monitor records.
    const size_t count = std::min(models.size(), instances.size());
    for (size_t i = 0; i < count; ++i) {
        BindModel(recorder, models[i]);
        // DirectXMath multiplies row vectors, so the world matrix goes first and the
        // view-projection after it.
        SetPassMatrix(recorder, XMMatrixMultiply(InstanceWorldMatrix(instances[i]), viewProjection));
        DrawModelMeshes(state, models[i], false);
    }
    // Restores the plain pass matrix so later draws do not inherit the last instance's transform.
    SetPassMatrix(recorder, viewProjection);
}

void Corvadel::DrawAnimatedList(GraphicsRecorder& recorder, FXMMATRIX viewProjection, uint32_t passMask)
{
    SetPassMatrix(recorder, viewProjection);
    ListDrawState state = {recorder, kNoMaterial, passMask};
    const std::vector<AssimpModel>& models = ActiveScene->GetList(Scene::kMinionList);
    // Minion i is drawn with record i; models past the record count, or records past the model
    // count, are left out.
    const size_t count = std::min(models.size(), m_MinionInstances.size());
    for (size_t i = 0; i < count; ++i) {
        BindModel(recorder, models[i]);
        SetPassMatrix(recorder, XMMatrixMultiply(MinionWorldMatrix(m_MinionInstances[i]), viewProjection));
        DrawModelMeshes(state, models[i], false);
    }
    SetPassMatrix(recorder, viewProjection);
}

// The leftmost rotation applies first: a rising instance turns about Z by angle 2, then about Y by
// angle 1, then moves to its position; only tumbling instances use angle 0.
XMMATRIX Corvadel::InstanceWorldMatrix(const AnimatedInstance& instance)
{
    const XMFLOAT4 p = instance.GetPosition();
    const XMMATRIX translation = XMMatrixTranslation(p.x, p.y, p.z);
    const float a0 = instance.GetAngle(0);
    const float a1 = instance.GetAngle(1);
    const float a2 = instance.GetAngle(2);
    switch (instance.GetKind()) {
    case AnimatedInstance::kRising:
        return XMMatrixRotationZ(a2) * XMMatrixRotationY(a1) * translation;
    case AnimatedInstance::kTumbling:
        return XMMatrixRotationZ(a2) * XMMatrixRotationX(a0) * XMMatrixRotationY(a1) * translation;
    case AnimatedInstance::kSpinning:
        return XMMatrixRotationZ(a2) * translation;
    default:
        // No list pairs other kinds with this draw: they stand unturned.
        return translation;
    }
}

// Here angle 1 turns about X and angle 0 about Y, unlike InstanceWorldMatrix; the scale follows
// the translation, so a minion at x = 5 ends at x = 60.
XMMATRIX Corvadel::MinionWorldMatrix(const AnimatedInstance& instance)
{
    const XMFLOAT4 p = instance.GetPosition();
    return XMMatrixRotationZ(instance.GetAngle(2)) * XMMatrixRotationX(instance.GetAngle(1)) *
           XMMatrixRotationY(instance.GetAngle(0)) * XMMatrixTranslation(p.x, p.y, p.z) *
           XMMatrixScaling(kMinionScale, kMinionScale, kMinionScale);
}
