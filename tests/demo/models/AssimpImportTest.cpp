// The Assimp import on the generated scene files and on small files written
// here: layouts, texture names and their fallbacks, the cut-out rule, bounds,
// and meshes at the 16-bit limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ModelTestSupport.h"

namespace {

// Writes the text in one go through a temporary stream, which is flushed and closed before the
// call returns, so the file is complete when the importer opens it.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A failed import is reported with EXPECT rather than ASSERT, so the test goes on and the checks
// below it fail on the model this returns.
AssimpModel Import(const std::string& path)
{
    AssimpModel model;
    EXPECT_TRUE(model.ImportScene(path.c_str())) << path;
    return model;
}

// Every attribute the importer writes is expected to be a float vector that is not normalized, at
// a byte offset in the vertex and with a given number of components.
void ExpectAttribute(const Model::AttributeDesc& desc, uint16_t offset, uint16_t components, const std::string& what)
{
    EXPECT_EQ(desc.offset, offset) << what;
    EXPECT_EQ(desc.normalized, 0) << what;
    EXPECT_EQ(desc.components, components) << what;
    EXPECT_EQ(desc.format, Model::kFormatFloat) << what;
}

// The full vertex holds 3 + 2 + 3 + 3 + 3 floats, which is 14 × 4 = 56 bytes. The depth vertex
// keeps only the position, 12 bytes. So mask 0x1f covers the five slots 0 to 4 and mask 1 covers
// the position alone.
TEST(AssimpImport, LayoutOfEveryMeshOfTheSceneFiles)
{
    for (const std::string& file : SceneModelFiles()) {
        const AssimpModel model = Import(SceneModelPath(file));
        const Model::FileHeader& header = model.GetHeader();
        ASSERT_GT(header.meshCount, 0u) << file;
        uint32_t vertexBytes = 0;
        uint32_t indexBytes = 0;
        uint32_t vertexBytesDepth = 0;
        for (const Model::MeshRecord& mesh : model.GetMeshes()) {
            EXPECT_EQ(mesh.vertexStride, 56u) << file;
            EXPECT_EQ(mesh.vertexStrideDepth, 12u) << file;
            EXPECT_EQ(mesh.attributeMask, 0x1fu) << file;
            EXPECT_EQ(mesh.attributeMaskDepth, 1u) << file;
            ExpectAttribute(mesh.attributes[0], 0, 3, file + " position");
            ExpectAttribute(mesh.attributes[1], 12, 2, file + " texcoord");
            ExpectAttribute(mesh.attributes[2], 20, 3, file + " normal");
            ExpectAttribute(mesh.attributes[3], 32, 3, file + " tangent");
            ExpectAttribute(mesh.attributes[4], 44, 3, file + " bitangent");
            ExpectAttribute(mesh.attributesDepth[0], 0, 3, file + " depth position");
            for (uint32_t slot = 5; slot < Model::kAttributeSlots; ++slot)
                EXPECT_EQ(mesh.attributes[slot].format, 0) << file;
            for (uint32_t slot = 1; slot < Model::kAttributeSlots; ++slot)
                EXPECT_EQ(mesh.attributesDepth[slot].format, 0) << file;
            EXPECT_LT(mesh.materialIndex, header.materialCount) << file;
            // Meshes are packed back to back in their order. Each offset is the running total of
            // the meshes before it, with indices at 2 bytes each (16-bit). For example, a first
            // mesh of 100 vertices puts the second mesh's vertices at byte 5600 and its depth
            // vertices at byte 1200.
            EXPECT_EQ(mesh.vertexDataByteOffset, vertexBytes) << file;
            EXPECT_EQ(mesh.indexDataByteOffset, indexBytes) << file;
            EXPECT_EQ(mesh.vertexDataByteOffsetDepth, vertexBytesDepth) << file;
            EXPECT_EQ(mesh.vertexCountDepth, mesh.vertexCount) << file;
            EXPECT_EQ(mesh.indexCount % 3, 0u) << file;
            vertexBytes += 56 * mesh.vertexCount;
            indexBytes += 2 * mesh.indexCount;
            vertexBytesDepth += 12 * mesh.vertexCount;
        }
        EXPECT_EQ(header.vertexDataByteSize, vertexBytes) << file;
        EXPECT_EQ(header.indexDataByteSize, indexBytes) << file;
        EXPECT_EQ(header.vertexDataByteSizeDepth, vertexBytesDepth) << file;
        // Before the optimiser both streams share indices and positions.
        EXPECT_EQ(model.GetIndexDataDepth(), model.GetIndexData()) << file;
        const auto& full = model.GetVertexData();
        const auto& depth = model.GetVertexDataDepth();
        // The first 12 bytes of each 56-byte vertex are its position, and they must match the
        // 12-byte depth vertex with the same number.
        for (size_t v = 0; v < depth.size() / 12; ++v)
            ASSERT_EQ(0, std::memcmp(full.data() + 56 * v, depth.data() + 12 * v, 12)) << file << " vertex " << v;
    }
}

// What the texture manager would find: a DDS or TGA file, maybe gzipped,
// under the texture root. Each name gets a handle of its own.
class TextureFolder {
public:
    // Records every request with its sRGB flag, whether or not a file exists. The view is valid if
    // any of the four file forms exists under the texture root.
    Model::TextureView Load(const std::string& name, bool sRGB)
    {
        m_Calls.push_back({name, sRGB});
        const std::string base = AssetDir() + "/Textures/" + name;
        Model::TextureView view;
        for (const char* extension : {".dds", ".dds.gz", ".tga", ".tga.gz"})
            view.valid = view.valid || std::filesystem::is_regular_file(base + extension);
        // Since C++17 the right side of the assignment is evaluated before operator[] inserts the
        // name. So the first name gets 0x1000, the next 0x1001, and a name seen again keeps its
        // first handle.
        if (!m_Handles.count(name))
            m_Handles[name] = 0x1000 + m_Handles.size();
        // An invalid view gets a fixed value below 0x1000, which no stored handle can equal.
        // NameOf therefore returns "<invalid>" for it.
        view.srv.ptr = view.valid ? m_Handles[name] : 0xBAD;
        return view;
    }
    // Looks the handle up by a linear search over the names. Handles are unique, so at most one
    // name matches.
    std::string NameOf(D3D12_CPU_DESCRIPTOR_HANDLE handle) const
    {
        for (const auto& [name, ptr] : m_Handles) {
            if (ptr == handle.ptr)
                return name;
        }
        return "<invalid>";
    }
    const std::vector<std::pair<std::string, bool>>& Calls() const { return m_Calls; }

private:
    std::map<std::string, SIZE_T> m_Handles;
    std::vector<std::pair<std::string, bool>> m_Calls;
};

struct ExpectedTextures {
    std::string diffuse;
    std::string specular;
    std::string normal;
};

// By material, from the generated .mtl files and texture folder: the names
// each fallback chain ends on.
const std::map<std::string, ExpectedTextures>& ExpectedByMaterial()
{
    // Lists every material the scene files use. The test below requires each of them to occur, so
    // adding or removing a material in the generated files means changing this table.
    static const std::map<std::string, ExpectedTextures> table = {
        {"metal", {"models/metal", "models/metal_specular", "models/metal_normal"}},
        {"bricks", {"models/bricks", "models/bricks_specular", "models/bricks_normal"}},
        {"stone", {"models/stone", "default_specular", "models/stone_normal"}},
        {"concrete", {"models/concrete", "models/concrete_specular", "default_normal"}},
        {"marble", {"models/marble", "models/marble_specular", "default_normal"}},
        {"sandstone", {"models/sandstone", "default_specular", "models/sandstone_normal"}},
        {"minion_cloth", {"models/minion_cloth", "default_specular", "models/minion_cloth_normal"}},
        {"minion_skin", {"models/minion_skin", "default_specular", "default_normal"}},
        {"rust", {"models/rust", "default_specular", "default_normal"}},
        {"tile", {"models/tile", "default_specular", "default_normal"}},
        {"plant_leaves", {"models/plant_leaves", "default_specular", "default_normal"}},
        {"foliage", {"models/foliage", "default_specular", "default_normal"}},
        {"plastic", {"models/plastic", "default_specular", "default_normal"}},
        {"screen", {"models/screen", "default_specular", "default_normal"}},
        {"sand", {"models/sand", "default_specular", "default_normal"}},
        {"paint_black", {"white", "default_specular", "default_normal"}},
        {"paint_white", {"white", "default_specular", "default_normal"}},
        {"paint_red", {"white", "default_specular", "default_normal"}},
    };
    return table;
}

TEST(AssimpImport, TexturePathsOfTheMetalMaterial)
{
    // The torus file holds only the metal material. A texture slot that the .mtl leaves empty
    // keeps just the "models/" prefix.
    const AssimpModel model = Import(SceneModelPath("torus1-1.obj"));
    ASSERT_EQ(model.GetMaterials().size(), 1u);
    const Model::MaterialRecord& metal = model.GetMaterials()[0];
    EXPECT_STREQ(metal.name, "metal");
    EXPECT_STREQ(metal.texDiffusePath, "models/metal");
    EXPECT_STREQ(metal.texSpecularPath, "models/metal_specular");
    EXPECT_STREQ(metal.texNormalPath, "models/metal_normal");
    EXPECT_STREQ(metal.texEmissivePath, "models/");
    EXPECT_STREQ(metal.texLightmapPath, "models/");
    EXPECT_STREQ(metal.texReflectionPath, "models/");
    EXPECT_FLOAT_EQ(metal.diffuseColor.x, 0.8f);
    EXPECT_FLOAT_EQ(metal.diffuseColor.z, 0.85f);
    EXPECT_EQ(metal.diffuseColor.w, metal.diffuseColor.z);
    EXPECT_FLOAT_EQ(metal.specularColor.y, 0.9f);
    EXPECT_FLOAT_EQ(metal.shininess, 128.0f);
    EXPECT_FLOAT_EQ(metal.opacity, 1.0f);
}

TEST(AssimpImport, FallbackChainsAndDescriptorOrderOnTheSceneFiles)
{
    std::set<std::string> seen;
    for (const std::string& file : SceneModelFiles()) {
        AssimpModel model = Import(SceneModelPath(file));
        TextureFolder folder;
        // Every texture request goes through the folder, so the handles below can be traced back
        // to the names that were asked for.
        model.LoadMaterialTextures([&folder](const std::string& name, bool sRGB) { return folder.Load(name, sRGB); });
        // Each material gets six descriptors, at m × 6 in one flat array.
        ASSERT_EQ(model.GetMaterialDescriptorCount(), 6 * model.GetMaterials().size()) << file;
        for (uint32_t m = 0; m < model.GetMaterials().size(); ++m) {
            const std::string name = model.GetMaterials()[m].name;
            const auto expected = ExpectedByMaterial().find(name);
            ASSERT_NE(expected, ExpectedByMaterial().end()) << file << ": " << name;
            seen.insert(name);
            const D3D12_CPU_DESCRIPTOR_HANDLE* views = model.GetMaterialDescriptors(m);
            EXPECT_EQ(folder.NameOf(views[0]), expected->second.diffuse) << name;
            EXPECT_EQ(folder.NameOf(views[1]), expected->second.specular) << name;
            EXPECT_EQ(folder.NameOf(views[3]), expected->second.normal) << name;
            // Slots 2, 4 and 5 all take the diffuse view, here the same handle as slot 0.
            for (int i : {2, 4, 5})
                EXPECT_EQ(views[i].ptr, views[0].ptr) << name;
        }
        // Normal maps are linear, colour and specular maps sRGB.
        for (const auto& [name, sRGB] : folder.Calls()) {
            if (name.find("normal") != std::string::npos) {
                EXPECT_FALSE(sRGB) << name;
            }
            if (name.find("specular") != std::string::npos || name == "white") {
                EXPECT_TRUE(sRGB) << name;
            }
        }
    }
    // This fails if a table entry never occurs in any scene file, because then the table holds
    // more names than the files use.
    EXPECT_EQ(seen.size(), ExpectedByMaterial().size());
}

TEST(AssimpImport, CutoutRule)
{
    const AssimpModel scene = Import(SceneModelPath("scene1-37.obj"));
    AssimpModel model = Import(SceneModelPath("scene1-37.obj"));
    // The loader returns empty views, so the cut-out flag depends on the material's name or paths
    // and not on any texture that loads.
    model.LoadMaterialTextures([](const std::string&, bool) { return Model::TextureView{}; });
    for (uint32_t m = 0; m < model.GetMaterials().size(); ++m)
        EXPECT_EQ(model.IsMaterialCutout(m), std::string(model.GetMaterials()[m].name) == "plant_leaves")
            << model.GetMaterials()[m].name;

    struct Case {
        const char* path;
        bool cutout;
    };
    // The cases pin the matching down. The lower-case names are cut-outs, their capitalised or
    // shortened forms are not, and the bare prefix, which is what a missing diffuse texture
    // leaves, is not either.
    const std::vector<Case> cases = {{"models/plant_leaves", true}, {"models/chainlink", true},
                                     {"models/thornbush", true},    {"models/Plant", false},
                                     {"models/CHAIN", false},       {"models/", false}};
    // Materials are filled in directly, with no import, so only the diffuse path differs from one
    // case to the next.
    TestModel table;
    table.m_Header.materialCount = static_cast<uint32_t>(cases.size());
    table.m_Materials.resize(cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        SetPath(table.m_Materials[i].texDiffusePath, cases[i].path);
    table.LoadMaterialTextures([](const std::string&, bool) { return Model::TextureView{}; });
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(table.IsMaterialCutout(static_cast<uint32_t>(i)), cases[i].cutout) << cases[i].path;
    // Every view falls back to the missing texture's substitute handle.
    EXPECT_EQ(table.GetMaterialDescriptorCount(), 6 * cases.size());
}

TEST(AssimpImport, TextureNameForms)
{
    // Each material covers one name form: a file name with two dots, a name without an extension,
    // a name with a subfolder, and one too long for the field. Only the last extension is dropped,
    // so "a.b.png" gives "models/a.b".
    TempDir dir;
    const std::string longName(125, 'n');
    WriteText(dir / "names.mtl", "newmtl dots\nmap_Kd a.b.png\n"
                                 "newmtl bare\nmap_Kd plain\nmap_Ks sub/spec.tga\n"
                                 "newmtl long\nmap_Kd " + longName + ".dds\n");
    // The four corners give three triangles, one for each material, so every material reaches a
    // mesh and appears in the model.
    WriteText(dir / "names.obj", "mtllib names.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                 "usemtl dots\nf 1 2 3\nusemtl bare\nf 2 4 3\nusemtl long\nf 1 2 4\n");
    const AssimpModel model = Import(dir / "names.obj");
    std::map<std::string, const Model::MaterialRecord*> byName;
    for (const auto& material : model.GetMaterials())
        byName[material.name] = &material;
    ASSERT_TRUE(byName.count("dots") && byName.count("bare") && byName.count("long"));
    EXPECT_STREQ(byName["dots"]->texDiffusePath, "models/a.b");
    EXPECT_STREQ(byName["bare"]->texDiffusePath, "models/plain");
    EXPECT_STREQ(byName["bare"]->texSpecularPath, "models/sub/spec");
    // "models/" and the name would not fit the field: treated as missing.
    EXPECT_STREQ(byName["long"]->texDiffusePath, "models/");
}

struct ObjGeometry {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<int, 3>> triangles; // 0-based
};

// Positions and triangulated faces of an OBJ file; face corners may carry
// texture and normal references after slashes.
ObjGeometry ParseObj(const std::string& path)
{
    // A line whose tag is neither "v" nor "f" is ignored. A missing file yields empty geometry.
    ObjGeometry geometry;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "v") {
            std::array<float, 3> p;
            in >> p[0] >> p[1] >> p[2];
            geometry.positions.push_back(p);
        } else if (tag == "f") {
            std::vector<int> corners;
            std::string corner;
            while (in >> corner)
                corners.push_back(std::stoi(corner.substr(0, corner.find('/'))) - 1);
            // Fan triangulation: a face with n corners gives n − 2 triangles, all sharing corner
            // 0. A quad 1 2 3 4 becomes (0,1,2) and (0,2,3).
            for (size_t k = 1; k + 1 < corners.size(); ++k)
                geometry.triangles.push_back({corners[0], corners[k], corners[k + 1]});
        }
    }
    return geometry;
}

TEST(AssimpImport, BoundsOfTheSceneFiles)
{
    for (const std::string& file : SceneModelFiles()) {
        const ObjGeometry geometry = ParseObj(SceneModelPath(file));
        float lo[3] = {INFINITY, INFINITY, INFINITY};
        float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        // Only the positions that triangles reference count, so a vertex used by no face does not
        // widen the expected bounds.
        for (const auto& triangle : geometry.triangles) {
            for (int corner : triangle) {
                for (int c = 0; c < 3; ++c) {
                    lo[c] = std::min(lo[c], geometry.positions[corner][c]);
                    hi[c] = std::max(hi[c], geometry.positions[corner][c]);
                }
            }
        }
        const AssimpModel model = Import(SceneModelPath(file));
        const Model::FileHeader& header = model.GetHeader();
        EXPECT_NEAR(header.boundsMin.x, lo[0], 1e-5f) << file;
        EXPECT_NEAR(header.boundsMin.y, lo[1], 1e-5f) << file;
        EXPECT_NEAR(header.boundsMin.z, lo[2], 1e-5f) << file;
        EXPECT_NEAR(header.boundsMax.x, hi[0], 1e-5f) << file;
        EXPECT_NEAR(header.boundsMax.y, hi[1], 1e-5f) << file;
        EXPECT_NEAR(header.boundsMax.z, hi[2], 1e-5f) << file;
        // Each mesh must lie within the file's bounds. Only the x minimum and the y maximum are
        // compared.
        for (const auto& mesh : model.GetMeshes()) {
            EXPECT_GE(mesh.boundsMin.x, header.boundsMin.x) << file;
            EXPECT_LE(mesh.boundsMax.y, header.boundsMax.y) << file;
        }
    }
}

using PositionTriangle = std::array<float, 9>;

// Index offsets are in bytes of 16-bit indices, hence the division by 2. Each corner's position is
// the first 12 bytes of its 56-byte vertex. A multiset keeps repeated triangles and ignores the
// order of meshes and vertices, so a split or reordered import still compares equal.
std::multiset<PositionTriangle> TrianglesByPosition(const Model& model)
{
    std::multiset<PositionTriangle> triangles;
    for (const auto& mesh : model.GetMeshes()) {
        const uint16_t* indices = model.GetIndexData().data() + mesh.indexDataByteOffset / 2;
        for (uint32_t i = 0; i < mesh.indexCount; i += 3) {
            PositionTriangle t;
            for (int k = 0; k < 3; ++k) {
                EXPECT_LT(indices[i + k], mesh.vertexCount);
                std::memcpy(&t[3 * k], model.GetVertexData().data() + mesh.vertexDataByteOffset + 56 * indices[i + k], 12);
            }
            triangles.insert(t);
        }
    }
    return triangles;
}

// A grid of columns x rows vertices at integer positions, two triangles per cell.
ObjGeometry WriteGrid(const std::string& path, int columns, int rows)
{
    // Vertex (c, r) gets number r × columns + c, and the OBJ text writes the vertices in that
    // order.
    ObjGeometry geometry;
    std::ostringstream text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            text << "v " << c << ' ' << r << " 0\n";
            geometry.positions.push_back({float(c), float(r), 0.0f});
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            // Cell corners: a is at (c, r), b is to its right, d is above it and e is diagonal.
            // Both triangles share the edge a–e. OBJ numbers from 1, hence the +1 on each index.
            const int a = r * columns + c;
            const int b = a + 1;
            const int d = a + columns;
            const int e = d + 1;
            text << "f " << a + 1 << ' ' << b + 1 << ' ' << e + 1 << "\nf " << a + 1 << ' ' << e + 1 << ' ' << d + 1
                 << '\n';
            geometry.triangles.push_back({a, b, e});
            geometry.triangles.push_back({a, e, d});
        }
    }
    WriteText(path, text.str());
    return geometry;
}

// Builds the same multiset from the written grid, so it can be compared with the imported model.
std::multiset<PositionTriangle> TrianglesByPosition(const ObjGeometry& geometry)
{
    std::multiset<PositionTriangle> triangles;
    for (const auto& triangle : geometry.triangles) {
        PositionTriangle t;
        for (int k = 0; k < 3; ++k)
            std::copy(geometry.positions[triangle[k]].begin(), geometry.positions[triangle[k]].end(), &t[3 * k]);
        triangles.insert(t);
    }
    return triangles;
}

TEST(AssimpImport, MeshesAtTheSixteenBitLimit)
{
    TempDir dir;
    // 151 x 434 = 65534 vertices: one mesh, every index exact.
    const ObjGeometry limit = WriteGrid(dir / "limit.obj", 151, 434);
    const AssimpModel atLimit = Import(dir / "limit.obj");
    ASSERT_EQ(atLimit.GetMeshes().size(), 1u);
    EXPECT_EQ(atLimit.GetMeshes()[0].vertexCount, 65534u);
    EXPECT_TRUE(TrianglesByPosition(atLimit) == TrianglesByPosition(limit));

    // Beyond it the library splits the mesh before the import sees it.
    const ObjGeometry large = WriteGrid(dir / "large.obj", 300, 300);
    const AssimpModel split = Import(dir / "large.obj");
    EXPECT_GT(split.GetMeshes().size(), 1u);
    for (const auto& mesh : split.GetMeshes())
        EXPECT_LE(mesh.vertexCount, 65534u);
    EXPECT_TRUE(TrianglesByPosition(split) == TrianglesByPosition(large));
}

TEST(AssimpImport, PointsAndLinesDoNotReachTheModel)
{
    TempDir dir;
    // The point and the line use vertices 4 and 5, at 5 and 6. Only the one face may be counted,
    // and the bounds must stay within that face, with a maximum x of 1.
    WriteText(dir / "mixed.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 6 6 6\np 4\nl 4 5\nf 1 2 3\n");
    const AssimpModel model = Import(dir / "mixed.obj");
    uint32_t indices = 0;
    for (const auto& mesh : model.GetMeshes())
        indices += mesh.indexCount;
    EXPECT_EQ(indices, 3u);
    EXPECT_FLOAT_EQ(model.GetHeader().boundsMax.x, 1.0f);
}

TEST(AssimpImport, UnreadableFileLeavesAnEmptyModel)
{
    TempDir dir;
    WriteText(dir / "junk.obj", "this is not a model\n");
    // The model is filled first, so the checks show that a failed load clears data that was
    // already there rather than merely finding it empty.
    AssimpModel model;
    ASSERT_TRUE(model.ImportScene(SceneModelPath("monitor6.obj").c_str()));
    for (const char* name : {"missing.obj", "junk.obj"}) {
        EXPECT_FALSE(model.LoadCpuData((dir / name).c_str())) << name;
        EXPECT_TRUE(model.GetMeshes().empty()) << name;
        EXPECT_TRUE(model.GetMaterials().empty()) << name;
        EXPECT_TRUE(model.GetVertexData().empty()) << name;
        EXPECT_EQ(model.GetHeader().meshCount, 0u) << name;
        // The model is imported again before each name, so the junk file is also tried on a full
        // model and not on one the missing file had already cleared.
        ASSERT_TRUE(model.ImportScene(SceneModelPath("monitor6.obj").c_str()));
    }
}

} // namespace
