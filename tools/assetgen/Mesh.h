#pragma once
// Triangle meshes with positions, texture coordinates and normals, grouped
// into named parts with one material each, and their OBJ/MTL text.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "MathTypes.h"

namespace assetgen {

// The import does not flip texture coordinates, so vt is written with v
// growing downwards in the image (row 0 at v = 0), as the sampler reads it.
struct Vertex {
    Vec3 position;
    Vec2 uv;
    Vec3 normal;
};

// Triangles wound counter-clockwise seen from the side the normals face.
struct Shape {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    void Append(const Shape& other, const Transform& xf);
    uint32_t AddVertex(Vec3 p, Vec2 uv, Vec3 n);
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
};

struct MeshPart {
    std::string name;
    std::string material;
    Shape shape;
};

struct Material {
    std::string name;
    Vec3 diffuse{0.8f, 0.8f, 0.8f};
    Vec3 specular{0.2f, 0.2f, 0.2f};
    Vec3 ambient{0.05f, 0.05f, 0.05f};
    Vec3 emissive{0, 0, 0};
    float shininess = 32.0f;
    float opacity = 1.0f;
    // Texture file names as they appear after map_Kd, map_Ks and norm; the
    // import prefixes "models/" and drops the extension. Empty = none.
    std::string diffuseMap, specularMap, normalMap;
};

struct ObjModel {
    std::string fileName; // e.g. "monitor6.obj"
    // A deque, so the shape that Part returns stays put while later parts are added.
    std::deque<MeshPart> parts;
    std::vector<Material> materials;

    // The part of that name, created on first use.
    Shape& Part(const std::string& name, const std::string& material);
    size_t VertexCount() const;
    std::string MtlFileName() const;
};

std::string WriteObjText(const ObjModel& model);
std::string WriteMtlText(const ObjModel& model);

} // namespace assetgen
