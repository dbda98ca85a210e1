// Builds mesh files of the program's own layout part by part, so tests can
// write good files and spoil them one field at a time.
#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ModelTestSupport.h"

namespace meshfile {

constexpr uint32_t kStride = 56;
constexpr uint32_t kStrideDepth = 12;

// The parts of a mesh file, written in file order.
struct MeshFile {
    Model::FileHeader header = {};
    std::vector<Model::MeshRecord> meshes;
    std::vector<Model::MaterialRecord> materials;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> verticesDepth;
    std::vector<uint16_t> indicesDepth;

    // Header counts and sizes from the tables and blocks.
    void SetSizes()
    {
        header.meshCount = static_cast<uint32_t>(meshes.size());
        header.materialCount = static_cast<uint32_t>(materials.size());
        header.vertexDataByteSize = static_cast<uint32_t>(vertices.size());
        header.indexDataByteSize = static_cast<uint32_t>(indices.size() * 2);
        header.vertexDataByteSizeDepth = static_cast<uint32_t>(verticesDepth.size());
    }

    std::string Bytes() const
    {
        std::string bytes;
        auto append = [&bytes](const void* data, size_t size) {
            bytes.append(static_cast<const char*>(data), size);
        };
        append(&header, sizeof(header));
        append(meshes.data(), meshes.size() * sizeof(Model::MeshRecord));
        append(materials.data(), materials.size() * sizeof(Model::MaterialRecord));
        append(vertices.data(), vertices.size());
        append(indices.data(), indices.size() * 2);
        append(verticesDepth.data(), verticesDepth.size());
        append(indicesDepth.data(), indicesDepth.size() * 2);
        return bytes;
    }

    // Offsets where each part starts, and the end of the file.
    std::vector<size_t> Boundaries() const
    {
        std::vector<size_t> ends = {0, sizeof(header)};
        ends.push_back(ends.back() + meshes.size() * sizeof(Model::MeshRecord));
        ends.push_back(ends.back() + materials.size() * sizeof(Model::MaterialRecord));
        ends.push_back(ends.back() + vertices.size());
        ends.push_back(ends.back() + indices.size() * 2);
        ends.push_back(ends.back() + verticesDepth.size());
        ends.push_back(ends.back() + indicesDepth.size() * 2);
        return ends;
    }
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The tables and arrays of a loaded model as a mesh file.
inline MeshFile FromModel(const Model& model)
{
    MeshFile file;
    file.header = model.GetHeader();
    file.meshes = model.GetMeshes();
    file.materials = model.GetMaterials();
    file.vertices = model.GetVertexData();
    file.indices = model.GetIndexData();
    file.verticesDepth = model.GetVertexDataDepth();
    file.indicesDepth = model.GetIndexDataDepth();
    return file;
}

inline Model::MeshRecord MeshAt(uint32_t material, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndex,
                         uint32_t indexCount)
{
    Model::MeshRecord mesh = {};
    mesh.boundsMin = {-1.0f, -2.0f, -3.0f, 0.0f};
    mesh.boundsMax = {4.0f, 5.0f, 6.0f, 0.0f};
    mesh.materialIndex = material;
    mesh.attributeMask = 0x1f;
    mesh.attributeMaskDepth = 1;
    mesh.vertexStride = kStride;
    mesh.vertexStrideDepth = kStrideDepth;
    mesh.attributes[0] = {0, 0, 3, 5};
    mesh.attributesDepth[0] = {0, 0, 3, 5};
    mesh.vertexDataByteOffset = firstVertex * kStride;
    mesh.vertexCount = vertexCount;
    mesh.indexDataByteOffset = firstIndex * 2;
    mesh.indexCount = indexCount;
    mesh.vertexDataByteOffsetDepth = firstVertex * kStrideDepth;
    mesh.vertexCountDepth = vertexCount;
    return mesh;
}

// Two meshes (4 and 3 vertices, 2 and 1 triangles) and two materials. The
// boxes are not those of the vertices: the reader takes them as stored.
inline MeshFile SmallFile()
{
    MeshFile file;
    file.meshes = {MeshAt(0, 0, 4, 0, 6), MeshAt(1, 4, 3, 6, 3)};
    Model::MaterialRecord material = {};
    material.diffuseColor = {0.5f, 0.25f, 1.0f, 1.0f};
    material.opacity = 1.0f;
    SetPath(material.texDiffusePath, "models/stone");
    SetPath(material.name, "stone");
    file.materials = {material, material};
    SetPath(file.materials[1].texDiffusePath, "models/plant_leaves");
    SetPath(file.materials[1].name, "leaves");
    for (uint32_t i = 0; i < 7 * kStride; ++i)
        file.vertices.push_back(static_cast<uint8_t>(i * 7 + 1));
    for (uint32_t i = 0; i < 7 * kStrideDepth; ++i)
        file.verticesDepth.push_back(static_cast<uint8_t>(i * 5 + 3));
    file.indices = {0, 1, 2, 2, 1, 3, 2, 0, 1};
    file.indicesDepth = {3, 2, 1, 0, 1, 2, 1, 2, 0};
    file.SetSizes();
    file.header.boundsMin = {-9.0f, -9.0f, -9.0f, 0.0f};
    file.header.boundsMax = {9.0f, 9.0f, 9.0f, 0.0f};
    return file;
}

} // namespace meshfile
