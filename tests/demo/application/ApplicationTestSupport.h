// The recording device of the application tests: every draw of a recorded
// list together with what was bound for it, read back through the device
// (the material table's source views, the root constants, the camera block's
// bytes in upload memory), small models with chosen meshes and materials, and
// the application set up on it, ready to render.
#pragma once

#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeD3D12.h"
#include "demo/AssimpModel.h"
#include "demo/Corvadel.h"
#include "demo/Scene.h"
#include "demo/SceneShaders.h"
#include "engine/graphics/CommandRecorder.h"

namespace drawtest {

// Root constants and index buffers with their values, and when it last drew.
class List : public fake::CommandList {
public:
    using fake::CommandList::CommandList;

    void STDMETHODCALLTYPE DrawInstanced(UINT vertices, UINT instances, UINT firstVertex, UINT firstInstance) override
    {
        m_LastDraw = ++s_Draws;
        fake::CommandList::DrawInstanced(vertices, instances, firstVertex, firstInstance);
    }
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT indices, UINT instances, UINT firstIndex, INT baseVertex,
                                                UINT firstInstance) override
    {
        m_LastDraw = ++s_Draws;
        fake::CommandList::DrawIndexedInstanced(indices, instances, firstIndex, baseVertex, firstInstance);
    }

    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstants(UINT index, UINT count, const void* values,
                                                         UINT offset) override
    {
        std::vector<uint64_t> args = {index, offset};
        for (UINT i = 0; i < count; ++i)
            args.push_back(static_cast<const uint32_t*>(values)[i]);
        Log("SetGraphicsRoot32BitConstants", args);
    }
    void STDMETHODCALLTYPE IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view) override
    {
        Log("IASetIndexBuffer", {view->BufferLocation, view->SizeInBytes, static_cast<uint64_t>(view->Format)});
    }

    // Draws by every list, in order; 0 for a list that never drew.
    static inline uint64_t s_Draws = 0;
    uint64_t m_LastDraw = 0;
};

// The recording device whose lists remember draws and root constants.
class Device : public fake::KeepingDevice<List> {
public:
    // The CPU handle a shader-visible GPU handle stands for.
    SIZE_T CpuOf(UINT64 gpu) const
    {
        for (const fake::DescriptorHeap* heap : m_Heaps) {
            const UINT64 size = UINT64(heap->m_Desc.NumDescriptors) * kIncrements[heap->m_Desc.Type];
            if (heap->m_GpuStart != 0 && gpu >= heap->m_GpuStart && gpu < heap->m_GpuStart + size)
                return heap->m_CpuStart + SIZE_T(gpu - heap->m_GpuStart);
        }
        return 0;
    }

    // The bytes at a GPU address of a buffer that CPU memory backs.
    const uint8_t* BytesAt(UINT64 address) const
    {
        for (const fake::Resource* resource : m_Resources)
            if (!resource->m_Memory.empty() && address >= resource->m_GpuAddress &&
                address < resource->m_GpuAddress + resource->m_Memory.size())
                return resource->m_Memory.data() + (address - resource->m_GpuAddress);
        return nullptr;
    }
};

// A new device of the test's own behind Graphics::Device, with its queues and
// the common states; StopDevice takes it down as the program does, with
// every module's objects.
Device& StartDevice();
void StopDevice();

// One indexed draw and what it drew with.
struct Draw {
    uint32_t indexCount = 0;
    uint32_t startIndex = 0;
    int32_t baseVertex = 0;
    SIZE_T material = 0;                 // source view of slot 0 of the material table
    std::vector<uint32_t> meshConstants; // root parameter 4, as last set
    DirectX::XMFLOAT4X4 camera = {};     // modelToProjection
    uint64_t pipeline = 0;
    uint64_t indexBuffer = 0;
};

// The draws since the list's last reset.
inline std::vector<Draw> DrawsOf(const Device& device, const fake::CommandList& list)
{
    std::vector<Draw> draws;
    Draw state;
    for (const fake::Command& command : list.LatestRecording()) {
        if (command.name == "SetGraphicsRootDescriptorTable" && command.args[0] == SceneShaders::kMaterialTable) {
            state.material = device.ViewIn(device.CpuOf(command.args[1]));
        } else if (command.name == "SetGraphicsRoot32BitConstants" &&
                   command.args[0] == SceneShaders::kMeshConstants) {
            state.meshConstants.assign(command.args.begin() + 2, command.args.end());
        } else if (command.name == "SetGraphicsRootConstantBufferView" &&
                   command.args[0] == SceneShaders::kCameraConstants) {
            if (const uint8_t* bytes = device.BytesAt(command.args[1]))
                std::memcpy(&state.camera, bytes, sizeof(state.camera));
        } else if (command.name == "SetPipelineState") {
            state.pipeline = command.args[0];
        } else if (command.name == "IASetIndexBuffer") {
            state.indexBuffer = command.args[0];
        } else if (command.name == "DrawIndexedInstanced") {
            Draw draw = state;
            draw.indexCount = uint32_t(command.args[0]);
            draw.startIndex = uint32_t(command.args[2]);
            draw.baseVertex = int32_t(command.args[3]);
            draws.push_back(draw);
        }
    }
    return draws;
}

struct MeshSpec {
    uint32_t material;
    uint32_t indexCount;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

// A model with the given meshes over its own buffers; material m's six views
// are handles descriptorBase + m * 6 + k (they name no real view).
class TestModel : public AssimpModel {
public:
    static constexpr SIZE_T kDescriptorStep = 0x40;

    TestModel(const std::vector<MeshSpec>& meshes, const std::vector<bool>& cutout, SIZE_T descriptorBase)
    {
        for (const MeshSpec& spec : meshes) {
            MeshRecord mesh = {};
            mesh.materialIndex = spec.material;
            mesh.indexCount = spec.indexCount;
            mesh.vertexDataByteOffset = spec.vertexByteOffset;
            mesh.indexDataByteOffset = spec.indexByteOffset;
            m_Meshes.push_back(mesh);
        }
        m_VertexStride = SceneShaders::kVertexStride;
        m_VertexBuffer.Create(L"VertexBuffer", 64, m_VertexStride);
        m_IndexBuffer.Create(L"IndexBuffer", 256, sizeof(uint16_t));
        m_MaterialIsCutout = cutout;
        for (size_t m = 0; m < cutout.size(); ++m)
            for (size_t k = 0; k < kDescriptorsPerMaterial; ++k)
                m_MaterialDescriptors.push_back({descriptorBase + (m * kDescriptorsPerMaterial + k) * kDescriptorStep});
    }

    static SIZE_T MaterialView(SIZE_T descriptorBase, uint32_t material)
    {
        return descriptorBase + material * kDescriptorsPerMaterial * kDescriptorStep;
    }
};

// The application ready to render on the recording device: the render
// targets at the given size, a scene (empty lists) with its lights, the root
// signature, the pipelines and the sky.
class ApplicationTest : public ::testing::Test {
protected:
    void StartApplication(uint32_t width, uint32_t height);
    void TearDown() override;

    // The list that drew last: that of the latest frame's "Scene Render".
    const List& LastDrawingList() const;

    Device* m_Device = nullptr;
    std::unique_ptr<Scene> m_Scene;
    Corvadel m_App;
    // The device's first pipeline of the application's ten.
    size_t m_FirstPipeline = 0;
};

} // namespace drawtest
