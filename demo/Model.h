// The unit of geometry the scene loads and draws: mesh and material tables,
// a full vertex stream and a position-only one with 16-bit indices each, their
// GPU buffers, six texture views and a cut-out flag per material.
//
// Loading runs in two steps: a CPU step (read or import, validate, optimise,
// bounds) that leaves the tables and CPU arrays filled, then
// CreateGpuBuffers, which uploads the arrays, drops them and looks up the
// material textures.
#pragma once

#include <DirectXMath.h>
#include <d3d12.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/GpuBuffer.h"

class Model {
public:
    static constexpr uint32_t kAttributeSlots = 16;
    static constexpr uint32_t kAttribPosition = 0;
    static constexpr uint32_t kAttribTexcoord0 = 1;
    static constexpr uint32_t kAttribNormal = 2;
    static constexpr uint32_t kAttribTangent = 3;
    static constexpr uint32_t kAttribBitangent = 4;
    static constexpr uint16_t kFormatFloat = 5;
    static constexpr uint32_t kPathLength = 128;
    static constexpr uint32_t kDescriptorsPerMaterial = 6;
    // Indices are 16-bit and local to their mesh.
    static constexpr uint32_t kMaxMeshVertices = 0x10000;

    struct AttributeDesc {
        uint16_t offset;
        uint16_t normalized;
        uint16_t components;
        uint16_t format;
    };

    struct FileHeader {
        uint32_t meshCount;
        uint32_t materialCount;
        uint32_t vertexDataByteSize;
        uint32_t indexDataByteSize;
        uint32_t vertexDataByteSizeDepth;
        uint32_t reserved[3];
        DirectX::XMFLOAT4 boundsMin;
        DirectX::XMFLOAT4 boundsMax;
    };

    struct MeshRecord {
        DirectX::XMFLOAT4 boundsMin;
        DirectX::XMFLOAT4 boundsMax;
        uint32_t materialIndex;
        uint32_t attributeMask;
        uint32_t attributeMaskDepth;
        uint32_t vertexStride;
        uint32_t vertexStrideDepth;
        AttributeDesc attributes[kAttributeSlots];
        AttributeDesc attributesDepth[kAttributeSlots];
        uint32_t vertexDataByteOffset;
        uint32_t vertexCount;
        uint32_t indexDataByteOffset;
        uint32_t indexCount;
        uint32_t vertexDataByteOffsetDepth;
        uint32_t vertexCountDepth;
        uint32_t reserved;
    };

    struct MaterialRecord {
        DirectX::XMFLOAT4 diffuseColor;
        DirectX::XMFLOAT4 specularColor;
        DirectX::XMFLOAT4 ambientColor;
        DirectX::XMFLOAT4 emissiveColor;
        DirectX::XMFLOAT4 transparentColor;
        float opacity;
        float shininess;
        float specularStrength;
        char texDiffusePath[kPathLength];
        char texSpecularPath[kPathLength];
        char texEmissivePath[kPathLength];
        char texNormalPath[kPathLength];
        char texLightmapPath[kPathLength];
        char texReflectionPath[kPathLength];
        char name[kPathLength];
        uint32_t reserved;
    };

    // The two vertex sets of a model; both share the meshes' index ranges.
    enum class Stream { Full, Depth };

    // What the material set-up needs of one texture: whether it loaded, and
    // its shader-resource view.
    struct TextureView {
        bool valid = false;
        D3D12_CPU_DESCRIPTOR_HANDLE srv = UnsetCpuHandle();
    };
    using TextureLoader = std::function<TextureView(const std::string& name, bool sRGB)>;

    Model();
    Model(Model&& other) noexcept;
    Model& operator=(Model&& other) noexcept;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model();

    virtual bool Load(const char* fileName);

    // Read, validate and upload a mesh file of the program's own layout.
    bool LoadBinaryFile(const char* fileName);
    // The CPU half of LoadBinaryFile: on any fault the model is left empty.
    bool ReadBinaryFile(const char* fileName);

    void CreateGpuBuffers();
    void LoadMaterialTextures();
    // The fallback chains and cut-out rule over any texture source.
    void LoadMaterialTextures(const TextureLoader& loadTexture);
    void ComputeBoundingBoxes();

    void OptimizeMeshes();
    void MergeDuplicateVertices(Stream stream);
    void OptimizeVertexCache(Stream stream);
    void ReorderVerticesForFetch(Stream stream);

    // Everything a draw or a loader may not trust: counts, strides, ranges,
    // indices and text fields of the tables against the CPU arrays.
    bool ValidateCpuData() const;
    // Back to the state of a fresh model.
    void Clear();
    // A fresh model holding a copy of the source's tables, CPU arrays and
    // strides: the state its CPU step left, before any GPU step.
    void CopyCpuDataFrom(const Model& source);

    const FileHeader& GetHeader() const { return m_Header; }
    const std::vector<MeshRecord>& GetMeshes() const { return m_Meshes; }
    const std::vector<MaterialRecord>& GetMaterials() const { return m_Materials; }
    const std::vector<uint8_t>& GetVertexData() const { return m_VertexData; }
    const std::vector<uint16_t>& GetIndexData() const { return m_IndexData; }
    const std::vector<uint8_t>& GetVertexDataDepth() const { return m_VertexDataDepth; }
    const std::vector<uint16_t>& GetIndexDataDepth() const { return m_IndexDataDepth; }
    const StructuredBuffer& GetVertexBuffer() const { return m_VertexBuffer; }
    const ByteAddressBuffer& GetIndexBuffer() const { return m_IndexBuffer; }
    const StructuredBuffer& GetVertexBufferDepth() const { return m_VertexBufferDepth; }
    const ByteAddressBuffer& GetIndexBufferDepth() const { return m_IndexBufferDepth; }
    uint32_t GetVertexStride() const { return m_VertexStride; }
    uint32_t GetVertexStrideDepth() const { return m_VertexStrideDepth; }
    // Six views per material: diffuse, specular, diffuse, normal, diffuse, diffuse.
    const D3D12_CPU_DESCRIPTOR_HANDLE* GetMaterialDescriptors(uint32_t material) const
    {
        return m_MaterialDescriptors.data() + material * kDescriptorsPerMaterial;
    }
    bool IsMaterialCutout(uint32_t material) const { return m_MaterialIsCutout[material]; }
    size_t GetMaterialDescriptorCount() const { return m_MaterialDescriptors.size(); }

protected:
    // Written by the placement set-up and read by nothing.
    struct PlacementRecord {
        float values[4];
    };
    struct ModelPlacement {
        float values[16];
    };

    FileHeader m_Header;
    std::vector<MeshRecord> m_Meshes;
    DirectX::XMFLOAT3 m_PlacementOffset = {0.0f, 0.0f, 0.0f};
    std::unique_ptr<PlacementRecord> m_PlacementRecord;
    std::unique_ptr<ModelPlacement> m_Placement;
    std::vector<MaterialRecord> m_Materials;
    std::vector<uint8_t> m_VertexData;
    std::vector<uint16_t> m_IndexData;
    StructuredBuffer m_VertexBuffer;
    ByteAddressBuffer m_IndexBuffer;
    uint32_t m_VertexStride = 0;
    std::vector<uint8_t> m_VertexDataDepth;
    std::vector<uint16_t> m_IndexDataDepth;
    StructuredBuffer m_VertexBufferDepth;
    ByteAddressBuffer m_IndexBufferDepth;
    uint32_t m_VertexStrideDepth = 0;
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> m_MaterialDescriptors;
    std::vector<bool> m_MaterialIsCutout;

private:
    struct StreamRefs;
    StreamRefs GetStreamRefs(Stream stream);
    void MoveFrom(Model& other) noexcept;
};

static_assert(sizeof(Model::AttributeDesc) == 8);
static_assert(sizeof(Model::FileHeader) == 64);
static_assert(sizeof(Model::MeshRecord) == 336);
static_assert(sizeof(Model::MaterialRecord) == 992);
