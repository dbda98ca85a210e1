// The nine scene files: what a plain OBJ reading finds (attributes, winding,
// closed shells, sizes) and what the engine's Assimp import makes of them
// (mesh limits, texture names that resolve under "Textures/").
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "AssetTreeTest.h"

namespace {

using assettest::AssetDir;

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(V3 a) { return std::sqrt(Dot(a, a)); }

// OBJ indices are 1-based and ReadObj subtracts one. A field that failed to parse therefore holds
// -1.
struct Corner {
    int v, vt, vn; // 0-based
};
struct ObjObject {
    std::string name;
    std::vector<std::array<Corner, 3>> faces;
};
// One parse of an OBJ file. Positions and normals are kept in file order, texture coordinates only
// as a count and their v values, and faces are grouped under their "o" objects. Syntax problems
// are collected in errors instead of stopping the read.
struct ObjFile {
    std::vector<V3> v, vn;
    size_t vtCount = 0;
    std::vector<double> vtV; // the v of each vt
    std::vector<ObjObject> objects;
    std::string mtllib;
    std::vector<std::string> errors;
};

// A reader of our own, independent of the library the program uses.
ObjFile ReadObj(const std::filesystem::path& path) {
    ObjFile obj;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Each line is split on whitespace. Unknown keywords, comments and blank lines fall
        // through untouched.
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "v" || key == "vn") {
            V3 p;
            s >> p.x >> p.y >> p.z;
            (key == "v" ? obj.v : obj.vn).push_back(p);
        } else if (key == "vt") {
            double u = 0, v = 0;
            s >> u >> v;
            obj.vtV.push_back(v);
            ++obj.vtCount;
        } else if (key == "o") {
            // The name is everything after "o ", spaces included.
            obj.objects.push_back({line.substr(2), {}});
        } else if (key == "mtllib") {
            s >> obj.mtllib;
        } else if (key == "f") {
            std::vector<Corner> corners;
            std::string c;
            while (s >> c) {
                Corner k{};
                // A corner must carry all three indices in v/vt/vn form. Anything else is logged
                // but still pushed, so the count check below sees it.
                if (std::sscanf(c.c_str(), "%d/%d/%d", &k.v, &k.vt, &k.vn) != 3) obj.errors.push_back("corner " + c);
                corners.push_back({k.v - 1, k.vt - 1, k.vn - 1});
            }
            // Only triangles are stored. Other faces are logged and dropped.
            if (corners.size() != 3) obj.errors.push_back("face with " + std::to_string(corners.size()) + " corners");
            // Faces that come before any "o" line go to an unnamed object.
            if (obj.objects.empty()) obj.objects.push_back({"", {}});
            if (corners.size() == 3) obj.objects.back().faces.push_back({corners[0], corners[1], corners[2]});
        }
    }
    return obj;
}

struct Bounds {
    // The box starts inverted so that the first Add sets both corners. With no points, Size stays
    // hugely negative.
    V3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    void Add(V3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    V3 Size() const { return Sub(hi, lo); }
};

// Only positions referenced by faces count, so stray v lines do not widen the box.
Bounds UsedBounds(const ObjFile& obj) {
    Bounds b;
    for (const ObjObject& o : obj.objects)
        for (const auto& f : o.faces)
            for (const Corner& c : f) b.Add(obj.v[c.v]);
    return b;
}

struct ModelRule {
    const char* file;
    bool allClosed;        // every part a closed shell
    size_t maxImportVerts; // summed over meshes after import; copies make this matter
    std::function<void(const ObjFile&, const Bounds&)> checkShape;
};

// gtest prints a test parameter through PrintTo; this shows the file name instead of the struct's
// raw bytes.
void PrintTo(const ModelRule& rule, std::ostream* os) { *os << rule.file; }

double MaxExtent(const Bounds& b) { return std::max({b.Size().x, b.Size().y, b.Size().z}); }

const std::vector<ModelRule>& Rules() {
    // Built once, on the first call. Each lambda checks a file with gtest expectations, against
    // the bounds of the positions its faces use.
    static const std::vector<ModelRule> rules = {
        {"piramids2-4.obj", false, 65534,
         [](const ObjFile&, const Bounds& b) {
             EXPECT_GE(b.Size().x, 2600);
             EXPECT_GE(b.Size().z, 2600);
         }},
        {"monitor6.obj", false, 1000,
         [](const ObjFile&, const Bounds& b) {
             EXPECT_NEAR(b.lo.y, 0, 1e-3) << "origin at the base";
             EXPECT_GE(b.Size().y, 1.5);
             EXPECT_LE(b.Size().y, 5);
             EXPECT_LE(std::fabs(b.lo.x + b.hi.x), 0.1) << "centred over the origin";
         }},
        {"minion1.obj", true, 2000,
         [](const ObjFile&, const Bounds& b) {
             EXPECT_NEAR(b.lo.y, 0, 1e-3);
             EXPECT_GE(b.Size().y, 0.8);
             EXPECT_LE(b.Size().y, 1.3);
         }},
        {"torus1-1.obj", true, 4000,
         [](const ObjFile&, const Bounds& b) {
             EXPECT_GE(MaxExtent(b), 10);
             EXPECT_LT(MaxExtent(b), 100);
         }},
        {"torus2-1.obj", true, 4000,
         [](const ObjFile&, const Bounds& b) {
             EXPECT_GE(MaxExtent(b), 10);
             EXPECT_LT(MaxExtent(b), 100);
         }},
        // Its row stands at height 40 through the part-3 hall: at most 39
        // across the middle keeps every ring above the floor.
        {"torus4-4-mp.obj", true, 1000,
         [](const ObjFile& obj, const Bounds& b) {
             // A tube of radius 5 around a ring of radius 34 measures 2 * (34 + 5) = 78 across in
             // X and Y, reaches y = 39 at the top and is 10 deep in Z.
             EXPECT_NEAR(b.Size().x, 78, 2);
             EXPECT_NEAR(b.Size().y, 78, 2);
             EXPECT_LE(b.hi.y, 39);
             EXPECT_NEAR(b.Size().z, 10, 0.5);
             for (V3 p : obj.v) {
                 double ring = std::hypot(std::hypot(p.x, p.y) - 34, p.z);
                 // An ASSERT inside the lambda returns from it at the first point off the tube,
                 // giving one failure instead of thousands.
                 ASSERT_NEAR(ring, 5, 0.01) << "every point 5 from the circle of radius 34 round Z";
             }
         }},
        {"scene1-37.obj", false, 65534,
         [](const ObjFile& obj, const Bounds& b) {
             // The city runs north past the landmark at z = -11000 that the
             // climbing shot looks at, and its ground on to the horizon.
             EXPECT_LE(b.lo.z, -40000);
             EXPECT_GE(b.hi.y, 1500) << "the landmark";
             EXPECT_LE(MaxExtent(b), 650000) << "within the far clip";
             // Counts triangles whose first corner lies within 10 of the origin and whose longest
             // edge is at most 1.5.
             size_t smallNearOrigin = 0;
             for (const ObjObject& o : obj.objects)
                 for (const auto& f : o.faces) {
                     V3 a = obj.v[f[0].v], c = obj.v[f[1].v], d = obj.v[f[2].v];
                     double edge = std::max({Len(Sub(a, c)), Len(Sub(c, d)), Len(Sub(d, a))});
                     if (Len(a) < 10 && edge <= 1.5) ++smallNearOrigin;
                 }
             EXPECT_GE(smallNearOrigin, 100u) << "unit-sized detail round the origin";
         }},
        {"scene3-6.obj", false, 65534,
         [](const ObjFile& obj, const Bounds& b) {
             // The hall within 150 of the origin, the plain and mesas round it
             // for the shots that watch it from kilometres away.
             Bounds hall;
             // Every object except the plain and the mesas counts as part of the hall.
             for (const ObjObject& o : obj.objects)
                 if (o.name != "plain" && o.name != "mesas")
                     for (const auto& f : o.faces)
                         for (const Corner& c : f) hall.Add(obj.v[c.v]);
             // lo.y is left out here because the floor may dip below zero. It is bounded on its
             // own below.
             for (double c : {hall.lo.x, hall.lo.z, hall.hi.x, hall.hi.y, hall.hi.z}) EXPECT_LE(std::fabs(c), 150);
             EXPECT_GE(hall.lo.y, -3) << "the basin";
             EXPECT_GE(MaxExtent(hall), 200) << "fills the hall the part-3 shots fly through";
             EXPECT_GE(std::min(b.Size().x, b.Size().z), 100000);
             EXPECT_LE(MaxExtent(b), 650000) << "within the far clip";
         }},
        // Part 5 circles it out to 110 units away.
        {"cubofin2.obj", true, 4000,
         [](const ObjFile&, const Bounds& b) {
             EXPECT_GE(MaxExtent(b), 40);
             EXPECT_LE(MaxExtent(b), 60);
         }},
    };
    return rules;
}

// All scene files sit in Models/2026 under the asset root.
std::filesystem::path ModelPath(const char* file) { return AssetDir() / "Models/2026" / file; }

class ModelFile : public testing::TestWithParam<ModelRule> {};

TEST_P(ModelFile, HasPositionsTexCoordsAndNormalsOnEveryCorner) {
    ObjFile obj = ReadObj(ModelPath(GetParam().file));
    // The message is streamed only on failure, so front() is never read from an empty list.
    ASSERT_TRUE(obj.errors.empty()) << obj.errors.front();
    ASSERT_FALSE(obj.v.empty());
    ASSERT_GT(obj.vtCount, 0u);
    ASSERT_FALSE(obj.vn.empty());
    for (const ObjObject& o : obj.objects) {
        ASSERT_FALSE(o.faces.empty()) << o.name;
        for (const auto& f : o.faces)
            for (const Corner& c : f) {
                // Each index is range-checked before anything uses it.
                ASSERT_TRUE(c.v >= 0 && size_t(c.v) < obj.v.size());
                ASSERT_TRUE(c.vt >= 0 && size_t(c.vt) < obj.vtCount);
                ASSERT_TRUE(c.vn >= 0 && size_t(c.vn) < obj.vn.size());
                // Every referenced normal must be of unit length, within 1e-3.
                ASSERT_NEAR(Len(obj.vn[c.vn]), 1.0, 1e-3);
            }
    }
    // 65534 matches the import's per-mesh vertex limit of 0xfffe.
    EXPECT_LE(obj.v.size(), 65534u);
    // The material library is looked up in the OBJ's own folder.
    EXPECT_TRUE(std::filesystem::exists(ModelPath(GetParam().file).parent_path() / obj.mtllib)) << obj.mtllib;
}

// Counter-clockwise seen from the side the normals face; closed shells enclose
// positive volume, so their normals point outwards.
TEST_P(ModelFile, WindingAgreesWithNormalsAndShellsFaceOutwards) {
    ObjFile obj = ReadObj(ModelPath(GetParam().file));
    for (const ObjObject& o : obj.objects) {
        size_t disagree = 0;
        // Keys round both endpoints to 1/1000, so copies of a vertex split along UV or normal
        // seams weld into one.
        std::map<std::array<long long, 6>, int> edges; // welded directed edge -> count
        auto key = [&](int vi) {
            V3 p = obj.v[vi];
            return std::array<long long, 3>{std::llround(p.x * 1000), std::llround(p.y * 1000), std::llround(p.z * 1000)};
        };
        double volume = 0;
        for (const auto& f : o.faces) {
            V3 a = obj.v[f[0].v], b = obj.v[f[1].v], c = obj.v[f[2].v];
            // The geometric normal follows the corner order and is compared with the sum of the
            // corner normals. Degenerate triangles, with length at most 1e-9, are skipped.
            V3 n = Cross(Sub(b, a), Sub(c, a));
            V3 avg{0, 0, 0};
            for (const Corner& k : f) avg = {avg.x + obj.vn[k.vn].x, avg.y + obj.vn[k.vn].y, avg.z + obj.vn[k.vn].z};
            if (Len(n) > 1e-9 && Dot(n, avg) <= 0) ++disagree;
            // Adds the signed volume of the tetrahedron from the origin to the face. Over a closed
            // shell this sums to the enclosed volume, which is positive when every face winds
            // counter-clockwise seen from outside.
            volume += Dot(a, Cross(b, c)) / 6;
            for (int e = 0; e < 3; ++e) {
                auto p = key(f[e].v), q = key(f[(e + 1) % 3].v);
                // Edges whose ends weld to the same point are ignored.
                if (p == q) continue;
                ++edges[{p[0], p[1], p[2], q[0], q[1], q[2]}];
            }
        }
        EXPECT_EQ(disagree, 0u) << o.name << ": faces wound against their normals";
        bool closed = true;
        // The shell is closed when every directed edge has its reverse, used the same number of
        // times. An edge without a partner is a border.
        for (const auto& [e, count] : edges) {
            auto back = edges.find({e[3], e[4], e[5], e[0], e[1], e[2]});
            closed = closed && back != edges.end() && back->second == count;
        }
        if (GetParam().allClosed) {
            EXPECT_TRUE(closed) << o.name << " should be a closed shell";
        }
        // Two-sided cards close up too, but enclose nothing.
        if (closed && std::fabs(volume) > 1e-6) {
            EXPECT_GT(volume, 0) << o.name << ": a closed shell turned inside out";
        }
    }
}

TEST_P(ModelFile, ShapeAndScaleFitTheShots) {
    ObjFile obj = ReadObj(ModelPath(GetParam().file));
    // Hands the parsed file and the bounds of its referenced positions to the rule's own checks.
    GetParam().checkShape(obj, UsedBounds(obj));
}

// The program's import: the same properties and post-processing flags.
const aiScene* ImportLikeTheProgram(Assimp::Importer& importer, const std::filesystem::path& path) {
    // The vertex limit is 0xfffe = 65534 per mesh. With the triangle limit at the int maximum,
    // vertex count is the only reason a mesh is split.
    importer.SetPropertyInteger("PP_RVC_FLAGS", 0x308);
    importer.SetPropertyInteger("PP_SLM_TRIANGLE_LIMIT", 0x7fffffff);
    importer.SetPropertyInteger("PP_SLM_VERTEX_LIMIT", 0xfffe);
    importer.SetPropertyInteger("PP_SBP_REMOVE", 3);
    // ReadFile returns null on failure and leaves the reason in GetErrorString. The scene belongs
    // to the importer and goes away with it.
    return importer.ReadFile(path.string(), 0x6e94db);
}

// "models/" + name, cut at the last '.', as the import forms texture paths.
std::string TexturePath(const aiMaterial* m, aiTextureType type) {
    aiString name;
    std::string path = "models/";
    // With no texture in the slot the path stays "models/". Only the last dot is cut, so
    // "brick.png" gives "models/brick" and "a.b.png" gives "models/a.b".
    if (aiGetMaterialString(m, "$tex.file", type, 0, &name) == AI_SUCCESS) path += name.C_Str();
    size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.erase(dot);
    return path;
}

bool Resolves(const std::string& base) {
    const auto root = AssetDir() / "Textures";
    // Tries base.dds.gz, base.dds, base.tga.gz and base.tga under Textures, in that order.
    for (const char* ext : {".dds", ".tga"})
        for (const char* gz : {".gz", ""})
            if (std::filesystem::is_regular_file(root / (base + ext + gz))) return true;
    return false;
}

TEST_P(ModelFile, ImportStaysWithinLimitsAndEveryNamedTextureResolves) {
    Assimp::Importer importer;
    const aiScene* scene = ImportLikeTheProgram(importer, ModelPath(GetParam().file));
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_GT(scene->mNumMeshes, 0u);
    // Import splits and duplicates vertices, so the sum over all meshes is bounded separately for
    // each file by maxImportVerts.
    size_t vertices = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[i];
        EXPECT_LE(mesh->mNumVertices, 65534u);
        EXPECT_TRUE(mesh->HasNormals());
        EXPECT_TRUE(mesh->HasTextureCoords(0));
        EXPECT_TRUE(mesh->HasTangentsAndBitangents());
        vertices += mesh->mNumVertices;
    }
    EXPECT_LE(vertices, GetParam().maxImportVerts);
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const aiMaterial* m = scene->mMaterials[i];
        std::string diffuse = TexturePath(m, aiTextureType_DIFFUSE);
        for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_SPECULAR, aiTextureType_NORMALS}) {
            std::string path = TexturePath(m, type);
            // Empty slots are skipped.
            if (path != "models/") {
                EXPECT_TRUE(Resolves(path)) << path;
            }
        }
    }
    // A material without a texture reads "models/", which must stay missing.
    EXPECT_FALSE(Resolves("models/"));
}

// Test names allow only letters, digits and underscores, so "piramids2-4.obj" becomes
// "piramids2_4_obj".
INSTANTIATE_TEST_SUITE_P(SceneFiles, ModelFile, testing::ValuesIn(Rules()), [](const auto& info) {
    std::string n = info.param.file;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

// Images with an up and a down stand upright. A DDS stores the image's top
// row first and the sampler reads that row at v = 0; with the import
// flipping nothing, v must fall wherever these surfaces rise. The monitor's
// test card has its colour bars in its top rows and the grey ramp below.
TEST(ModelTexCoords, VGrowsDownTheImageSoUprightImagesStandUpright) {
    const std::pair<const char*, const char*> parts[] = {{"monitor6.obj", "screen"}, {"piramids2-4.obj", "scrub"}};
    for (auto [file, part] : parts) {
        SCOPED_TRACE(std::string(file) + " " + part);
        ObjFile obj = ReadObj(ModelPath(file));
        ASSERT_EQ(obj.vtV.size(), obj.vtCount);
        size_t edges = 0;
        for (const ObjObject& o : obj.objects) {
            if (o.name != part) continue;
            for (const auto& f : o.faces)
                for (int i = 0; i < 3; ++i) {
                    // Each pair of consecutive corners forms one edge of the triangle.
                    const Corner &a = f[i], &b = f[(i + 1) % 3];
                    const double rise = obj.v[b.v].y - obj.v[a.v].y;
                    if (std::fabs(rise) < 0.05) continue; // level edges say nothing
                    ++edges;
                    // The product is negative only when v moves against the rise, so v must fall
                    // along every rising edge.
                    ASSERT_LT((obj.vtV[b.vt] - obj.vtV[a.vt]) * rise, 0) << "an edge rising " << rise;
                }
        }
        EXPECT_GT(edges, 0u) << "the part has rising edges";
    }

    // dataOffset points at level 0, so only the full-size level is decoded.
    std::vector<uint8_t> file = assettest::ReadBytes(AssetDir() / "Textures/models/screen.dds");
    assettest::DdsInfo info;
    ASSERT_TRUE(assettest::ParseDds(file, info));
    auto texels = assettest::DecodeLevel(info.dxgiFormat, &file[info.dataOffset], info.width, info.height);
    auto colouredIn = [&](uint32_t row) {
        size_t coloured = 0;
        for (uint32_t x = 0; x < info.width; ++x) {
            const uint8_t* p = &texels[(size_t(row) * info.width + x) * 4];
            // A texel counts as coloured when its channels spread more than 100 apart. Grey texels
            // have nearly equal channels.
            coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 100;
        }
        return coloured;
    };
    // With a 256-row image, for example, row 25 must be more than half coloured and row 230 not
    // coloured at all.
    EXPECT_GT(colouredIn(info.height / 10), info.width / 2) << "colour bars at the top";
    EXPECT_EQ(colouredIn(info.height * 9 / 10), 0u) << "grey ramp at the bottom";
}

// The fallback chain of the model loader: every material gets a diffuse map
// or "white", and the "_specular"/"_normal" companions plus the defaults exist.
TEST(ModelTextures, CutOutMaterialAndFallbacksArePresent) {
    std::set<std::string> cutOut;
    size_t withCompanions = 0, withoutDiffuse = 0, explicitMaps = 0;
    for (const ModelRule& rule : Rules()) {
        // Each file gets its own importer, so no scene outlives its pass through the loop.
        Assimp::Importer importer;
        const aiScene* scene = ImportLikeTheProgram(importer, ModelPath(rule.file));
        ASSERT_NE(scene, nullptr);
        for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
            std::string diffuse = TexturePath(scene->mMaterials[i], aiTextureType_DIFFUSE);
            // A material with no diffuse map counts toward the "white" fallback and is not checked
            // further.
            if (diffuse == "models/") { ++withoutDiffuse; continue; }
            // map_Ks and norm reach the specular and normal slots the loader reads.
            if (diffuse == "models/metal") {
                EXPECT_EQ(TexturePath(scene->mMaterials[i], aiTextureType_SPECULAR), "models/metal_specular");
                EXPECT_EQ(TexturePath(scene->mMaterials[i], aiTextureType_NORMALS), "models/metal_normal");
                ++explicitMaps;
            }
            for (const char* word : {"plant", "chain", "thorn"})
                if (diffuse.find(word) != std::string::npos) cutOut.insert(diffuse);
            // A material counts when either its _specular or its _normal file resolves.
            if (Resolves(diffuse + "_specular") || Resolves(diffuse + "_normal")) ++withCompanions;
        }
    }
    EXPECT_EQ(cutOut, (std::set<std::string>{"models/plant_leaves"}));
    EXPECT_GT(withCompanions, 3u);
    EXPECT_GT(explicitMaps, 0u);
    EXPECT_GT(withoutDiffuse, 0u) << "some material should exercise the \"white\" fallback";
    for (const char* name : {"white", "default_specular", "default_normal"}) EXPECT_TRUE(Resolves(name)) << name;

    // The cut-out map really has holes: a good share of fully transparent texels.
    std::vector<uint8_t> file = assettest::ReadBytes(AssetDir() / "Textures/models/plant_leaves.dds");
    assettest::DdsInfo info;
    ASSERT_TRUE(assettest::ParseDds(file, info));
    auto texels = assettest::DecodeLevel(info.dxgiFormat, &file[info.dataOffset], info.width, info.height);
    size_t clear = 0, solid = 0;
    // Walks the alpha bytes only. texels.size() / 4 is the texel count, so more than a quarter of
    // the texels must be fully clear and more than a tenth fully opaque.
    for (size_t i = 3; i < texels.size(); i += 4) {
        clear += texels[i] == 0;
        solid += texels[i] == 255;
    }
    EXPECT_GT(clear, texels.size() / 4 / 4);
    EXPECT_GT(solid, texels.size() / 4 / 10);
}

} // namespace
