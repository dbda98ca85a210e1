/*
 * Builds shapes vertex by vertex or by appending transformed copies, groups them into named parts
 * of an ObjModel, and prints OBJ and MTL text. For each part, WriteObjText writes positions,
 * texture coordinates and normals in the same vertex order. One running 1-based index can then
 * name all three in a face, and the base advances by each part's vertex count.
 */
#include "Mesh.h"

#include <cstdio>
#include <stdexcept>

namespace assetgen {

namespace {

// fmt must take exactly three doubles; snprintf truncates anything past 95 characters.
void AppendLine(std::string& out, const char* fmt, float a, float b, float c) {
    char line[96];
    std::snprintf(line, sizeof line, fmt, double(a), double(b), double(c));
    out += line;
}

// Avoids "-0.0000" so that equal values print equally.
float Tidy(float v) { return (v > -5e-5f && v < 5e-5f) ? 0.0f : v; }

void AppendColor(std::string& out, const char* key, Vec3 c) {
    out += key;
    AppendLine(out, " %.4f %.4f %.4f\n", c.x, c.y, c.z);
}

} // namespace

// Returns the new vertex's index within this shape. A zero normal becomes (0,1,0) through
// Normalize.
uint32_t Shape::AddVertex(Vec3 p, Vec2 uv, Vec3 n) {
    vertices.push_back({p, uv, Normalize(n)});
    return uint32_t(vertices.size() - 1);
}

void Shape::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    indices.insert(indices.end(), {a, b, c});
}

void Shape::Append(const Shape& other, const Transform& xf) {
    // Only a positive determinant keeps counter-clockwise winding matched to the normals.
    // Zero-volume transforms are refused as well.
    if (xf.Determinant() <= 0) throw std::runtime_error("mirroring transforms would flip the winding");
    // The other shape's indices are offset by this shape's vertex count: with 8 vertices here, its
    // index 0 becomes 8. UVs are copied unchanged.
    uint32_t base = uint32_t(vertices.size());
    for (const Vertex& v : other.vertices)
        vertices.push_back({xf.Point(v.position), v.uv, xf.Normal(v.normal)});
    for (uint32_t i : other.indices) indices.push_back(base + i);
}

// The lookup is linear in the part count. Asking for an existing name with another material throws
// rather than mixing materials in one part.
Shape& ObjModel::Part(const std::string& name, const std::string& material) {
    for (MeshPart& p : parts)
        if (p.name == name) {
            if (p.material != material) throw std::runtime_error("part " + name + " already has a material");
            return p.shape;
        }
    parts.push_back({name, material, {}});
    return parts.back().shape;
}

size_t ObjModel::VertexCount() const {
    size_t n = 0;
    for (const MeshPart& p : parts) n += p.shape.vertices.size();
    return n;
}

// "monitor6.obj" gives "monitor6.mtl". With no dot, rfind returns npos and the whole name is kept,
// so "model" gives "model.mtl".
std::string ObjModel::MtlFileName() const {
    size_t dot = fileName.rfind('.');
    return fileName.substr(0, dot) + ".mtl";
}

std::string WriteObjText(const ObjModel& model) {
    std::string out = "# Corvadel stand-in model " + model.fileName + "\n";
    out += "mtllib " + model.MtlFileName() + "\n";
    // OBJ indices are 1-based and count across all parts of the file.
    size_t base = 1;
    for (const MeshPart& part : model.parts) {
        out += "o " + part.name + "\n";
        for (const Vertex& v : part.shape.vertices)
            AppendLine(out, "v %.4f %.4f %.4f\n", Tidy(v.position.x), Tidy(v.position.y), Tidy(v.position.z));
        for (const Vertex& v : part.shape.vertices) {
            char line[64];
            std::snprintf(line, sizeof line, "vt %.4f %.4f\n", double(Tidy(v.uv.x)), double(Tidy(v.uv.y)));
            out += line;
        }
        for (const Vertex& v : part.shape.vertices)
            AppendLine(out, "vn %.4f %.4f %.4f\n", Tidy(v.normal.x), Tidy(v.normal.y), Tidy(v.normal.z));
        out += "usemtl " + part.material + "\n";
        const auto& idx = part.shape.indices;
        // A trailing incomplete triple is skipped.
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            char line[96];
            size_t a = base + idx[i], b = base + idx[i + 1], c = base + idx[i + 2];
            // Each vertex wrote exactly one v, vt and vn, so one index serves all three.
            std::snprintf(line, sizeof line, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", a, a, a, b, b, b, c, c, c);
            out += line;
        }
        base += part.shape.vertices.size();
    }
    return out;
}

std::string WriteMtlText(const ObjModel& model) {
    std::string out = "# Materials of " + model.fileName + "\n";
    for (const Material& m : model.materials) {
        out += "\nnewmtl " + m.name + "\n";
        AppendColor(out, "Ka", m.ambient);
        AppendColor(out, "Kd", m.diffuse);
        AppendColor(out, "Ks", m.specular);
        AppendColor(out, "Ke", m.emissive);
        char line[64];
        // Every material gets illum 2.
        std::snprintf(line, sizeof line, "Ns %.2f\nd %.3f\nillum 2\n", double(m.shininess), double(m.opacity));
        out += line;
        // Map lines appear only for non-empty names.
        if (!m.diffuseMap.empty()) out += "map_Kd " + m.diffuseMap + "\n";
        if (!m.specularMap.empty()) out += "map_Ks " + m.specularMap + "\n";
        if (!m.normalMap.empty()) out += "norm " + m.normalMap + "\n";
    }
    return out;
}

} // namespace assetgen
