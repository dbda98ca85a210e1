#include "Models.h"

#include <cmath>
#include <map>
#include <stdexcept>

#include "FileOutput.h"
#include "Shapes.h"

namespace assetgen {

namespace {

// Every material of every file. Texture names carry the real extension of
// the file under "Textures/models/" (the import drops it again); specular
// and normal maps come either from map_Ks/norm or from the loader's
// "_specular"/"_normal" names next to the diffuse map.
const std::map<std::string, Material>& MaterialCatalogue() {
    static const std::map<std::string, Material> catalogue = [] {
        std::map<std::string, Material> m;
        auto add = [&m](std::string name, Vec3 kd, std::string map, float ns = 32) -> Material& {
            Material mat;
            mat.name = name;
            mat.diffuse = kd;
            mat.diffuseMap = std::move(map);
            mat.shininess = ns;
            return m[name] = mat;
        };
        add("sand", {0.9f, 0.85f, 0.7f}, "sand.dds", 8);
        add("sandstone", {0.9f, 0.8f, 0.65f}, "sandstone.dds", 12);
        add("bricks", {0.8f, 0.8f, 0.8f}, "bricks.dds", 16);
        add("concrete", {0.8f, 0.8f, 0.8f}, "concrete.dds", 16);
        add("stone", {0.8f, 0.8f, 0.8f}, "stone.tga", 20);
        add("marble", {0.9f, 0.9f, 0.9f}, "marble.dds", 96);
        Material& metal = add("metal", {0.8f, 0.8f, 0.85f}, "metal.dds", 128);
        metal.specularMap = "metal_specular.dds";
        metal.normalMap = "metal_normal.dds";
        metal.specular = {0.9f, 0.9f, 0.9f};
        add("rust", {0.8f, 0.7f, 0.6f}, "rust.dds", 10);
        add("plastic", {0.7f, 0.7f, 0.7f}, "plastic.dds", 64);
        Material& screen = add("screen", {1, 1, 1}, "screen.dds", 200);
        screen.emissive = {0.6f, 0.6f, 0.6f};
        add("minion_skin", {1, 0.95f, 0.8f}, "minion_skin.dds", 48);
        add("minion_cloth", {0.8f, 0.8f, 0.9f}, "minion_cloth.dds", 8);
        add("tile", {0.9f, 0.9f, 0.9f}, "tile.dds", 64);
        add("plant_leaves", {0.85f, 1.0f, 0.8f}, "plant_leaves.dds", 16);
        // No diffuse map: these draw with the loader's "white" texture.
        add("paint_white", {0.95f, 0.95f, 0.95f}, "", 64);
        add("paint_black", {0.05f, 0.05f, 0.05f}, "", 32);
        add("paint_red", {0.8f, 0.12f, 0.1f}, "", 48);
        return m;
    }();
    return catalogue;
}

void AttachMaterials(ObjModel& model) {
    for (const MeshPart& part : model.parts) {
        bool known = false;
        for (const Material& m : model.materials) known = known || m.name == part.material;
        if (known) continue;
        auto it = MaterialCatalogue().find(part.material);
        if (it == MaterialCatalogue().end()) throw std::runtime_error("unknown material " + part.material);
        model.materials.push_back(it->second);
    }
}

Transform At(Vec3 p) { return Transform::Translate(p); }
Transform At(Vec3 p, float yaw) { return Transform::Translate(p) * Transform::RotateY(yaw); }

// A crossed pair of cards: a plant standing on y = 0.
Shape MakePlant(float width, float height) {
    Shape s, card = MakeCard(width, height);
    s.Append(card, Transform());
    s.Append(card, Transform::RotateY(kPi * 0.5f));
    return s;
}

// Tiers of boxes, each narrower than the one below.
Shape MakeStepPyramid(float base, float tierHeight, int tiers, float uvUnit) {
    Shape s;
    for (int i = 0; i < tiers; ++i) {
        float w = base * (1.0f - float(i) / tiers);
        s.Append(MakeBox({w, tierHeight, w}, uvUnit), At({0, tierHeight * (i + 0.5f), 0}));
    }
    return s;
}

ObjModel BuildPyramidField() {
    ObjModel m{"piramids2-4.obj", {}, {}};
    const float half = 1400.0f;
    auto dunes = [](float x, float z) { return 4.0f * std::sin(x / 170.0f) * std::cos(z / 210.0f); };
    m.Part("ground", "sand").Append(MakeGrid(2 * half, 2 * half, 28, 28, 40.0f, dunes), Transform());

    Shape& stones = m.Part("pyramids", "sandstone");
    stones.Append(MakePyramid(760, 530, 60), At({0, -6, 0})); // the centre piece the part-2 shots circle
    Random rng(24);
    struct Placed { float x, z, r; };
    std::vector<Placed> placed{{0, 0, 420}};
    for (int tries = 0; placed.size() < 40 && tries < 2000; ++tries) {
        float base = rng.Range(70, 300);
        float x = rng.Range(-half + 200, half - 200), z = rng.Range(-half + 200, half - 200);
        bool clear = true;
        for (const Placed& p : placed) clear = clear && std::hypot(x - p.x, z - p.z) > (p.r + base * 0.75f);
        if (!clear) continue;
        placed.push_back({x, z, base * 0.75f});
        // One draw per statement: argument order would make the output compiler-dependent.
        float height = base * rng.Range(0.55f, 0.8f);
        float yaw = rng.Range(0, kPi);
        stones.Append(MakePyramid(base, height, 40), At({x, -6, z}, yaw));
    }
    Shape& stepped = m.Part("stepped", "stone");
    const Vec3 steppedAt[4] = {{-1150, -6, -1150}, {1150, -6, -1150}, {-1150, -6, 1150}, {1150, -6, 1150}};
    for (Vec3 p : steppedAt) stepped.Append(MakeStepPyramid(180, 22, 6, 20), At(p));
    return m;
}

ObjModel BuildMonitor() {
    ObjModel m{"monitor6.obj", {}, {}};
    Shape& body = m.Part("monitor", "plastic");
    body.Append(MakeBox({0.9f, 0.05f, 0.55f}, 0.5f), At({0, 0.025f, 0}));
    body.Append(MakeBox({0.12f, 0.95f, 0.08f}, 0.5f), At({0, 0.5f, -0.1f}));
    body.Append(MakeBox({2.2f, 1.35f, 0.1f}, 0.5f), At({0, 1.6f, -0.02f}));
    // The panel sits a hair in front of the housing's front face (z = 0.03).
    Shape panel;
    const Vec3 n{0, 0, 1};
    const float w = 1.02f, top = 2.2f, bottom = 1.0f, z = 0.033f;
    panel.AddVertex({-w, bottom, z}, {0, 1}, n);
    panel.AddVertex({w, bottom, z}, {1, 1}, n);
    panel.AddVertex({w, top, z}, {1, 0}, n);
    panel.AddVertex({-w, top, z}, {0, 0}, n);
    panel.AddTriangle(0, 1, 2);
    panel.AddTriangle(0, 2, 3);
    m.Part("screen", "screen").Append(panel, Transform());
    m.Part("led", "paint_red").Append(MakeBox({0.04f, 0.02f, 0.01f}, 1), At({0.95f, 0.97f, 0.035f}));
    // Drawn at 1.5 times the design size: about 3.4 units tall, large enough
    // to read among copies spread 10 to 130 units from the origin.
    for (MeshPart& part : m.parts) {
        Shape scaled;
        scaled.Append(part.shape, Transform::Scale({1.5f, 1.5f, 1.5f}));
        part.shape = std::move(scaled);
    }
    return m;
}

ObjModel BuildMinion() {
    ObjModel m{"minion1.obj", {}, {}};
    m.Part("body", "minion_skin").Append(MakeSphere(1, 16, 10), At({0, 0.56f, 0}) * Transform::Scale({0.27f, 0.36f, 0.27f}));
    Shape& cloth = m.Part("overalls", "minion_cloth");
    cloth.Append(MakeCylinder(0.285f, 0.2f, 18, 0.3f), At({0, 0.26f, 0}));
    for (float x : {-0.11f, 0.11f}) cloth.Append(MakeCylinder(0.07f, 0.3f, 10, 0.3f), At({x, 0.02f, 0}));
    Shape& shoes = m.Part("shoes", "paint_black");
    for (float x : {-0.11f, 0.11f}) shoes.Append(MakeBox({0.15f, 0.05f, 0.22f}, 0.3f), At({x, 0.025f, 0.03f}));
    Shape& goggles = m.Part("goggles", "metal");
    goggles.Append(MakeTorus(0.272f, 0.025f, 20, 5, 4), At({0, 0.7f, 0}));
    goggles.Append(MakeTorus(0.085f, 0.03f, 12, 5, 1), At({0, 0.7f, 0.27f}) * Transform::RotateX(kPi * 0.5f));
    m.Part("eye", "paint_white").Append(MakeSphere(0.075f, 10, 6), At({0, 0.7f, 0.255f}));
    Shape& arms = m.Part("arms", "minion_skin");
    arms.Append(MakeCylinder(0.04f, 0.3f, 8, 0.3f), At({0.24f, 0.58f, 0}) * Transform::RotateZ(-2.6f));
    arms.Append(MakeCylinder(0.04f, 0.3f, 8, 0.3f), At({-0.24f, 0.58f, 0}) * Transform::RotateZ(2.6f));
    Shape& hands = m.Part("hands", "paint_black");
    for (float x : {-1.0f, 1.0f})
        hands.Append(MakeSphere(0.055f, 6, 4), At({x * (0.24f + 0.3f * std::sin(2.6f)), 0.58f + 0.3f * std::cos(2.6f), 0}));
    return m;
}

ObjModel BuildTorus(const char* file, const char* material, float major, float minor, int segU, int segV,
                    const Transform& orient) {
    ObjModel m{file, {}, {}};
    m.Part("torus", material).Append(MakeTorus(major, minor, segU, segV, std::round(major / minor)), orient);
    return m;
}

// The part-1 set: a plaza of 1-unit tiles, crates and plants round the
// origin where the monitors stand, an avenue of columns running north, and
// towers out to about 1.5 km.
ObjModel BuildScene1() {
    ObjModel m{"scene1-37.obj", {}, {}};
    m.Part("ground", "concrete").Append(MakeGrid(1500, 1500, 30, 30, 12), At({0, 0, -500}));
    Shape& tiles = m.Part("plaza", "tile");
    for (int k = -8; k <= 4; ++k)
        for (int i = -6; i <= 6; ++i) {
            if ((i + k) % 3 == 0) continue;
            tiles.Append(MakeBox({0.96f, 0.06f, 0.96f}, 1), At({float(i), 0.03f, float(k)}));
        }
    Shape& crates = m.Part("crates", "stone");
    Random rng(137);
    for (int i = 0; i < 10; ++i) {
        float a = rng.Range(0, 2 * kPi), r = rng.Range(4, 9), s = rng.Range(0.5f, 1.1f), yaw = rng.Range(0, kPi);
        crates.Append(MakeBox({s, s, s}, 1), At({r * std::sin(a), s * 0.5f, r * std::cos(a) - 2}, yaw));
    }
    Shape& bollards = m.Part("bollards", "metal");
    for (int k = 0; k < 8; ++k)
        for (float x : {-3.0f, 3.0f}) bollards.Append(MakeCylinder(0.12f, 0.9f, 10, 1), At({x, 0, 2.0f - 2.5f * k}));
    Shape& plants = m.Part("plants", "plant_leaves");
    for (int i = 0; i < 14; ++i) {
        float a = rng.Range(0, 2 * kPi), r = rng.Range(2, 8), h = rng.Range(0.7f, 1.6f), yaw = rng.Range(0, kPi);
        plants.Append(MakePlant(h * 0.8f, h), At({r * std::sin(a), 0, r * std::cos(a) - 2}, yaw));
    }
    Shape& columns = m.Part("columns", "stone");
    for (int k = 0; k < 12; ++k)
        for (float x : {-25.0f, 25.0f}) {
            float z = -30.0f - 35.0f * k;
            columns.Append(MakeCylinder(2, 30, 16, 4), At({x, 0, z}));
            columns.Append(MakeBox({5.5f, 2, 5.5f}, 4), At({x, 31, z}));
        }
    Shape& towers = m.Part("towers", "bricks");
    for (int placed = 0, tries = 0; placed < 40 && tries < 4000; ++tries) {
        float x = rng.Range(-700, 700), z = rng.Range(-1200, 200);
        float w = rng.Range(20, 80), d = rng.Range(20, 80), h = rng.Range(40, 380);
        if (std::fabs(x) < 60 + w || std::hypot(x, z) < 120) continue;
        towers.Append(MakeBox({w, h, d}, 10), At({x, h * 0.5f, z}));
        ++placed;
    }
    m.Part("spire", "paint_white").Append(MakeBox({40, 600, 40}, 10), At({0, 300, -1150}));
    return m;
}

// The part-3 hall: a marble floor within about 150 units of the origin, a
// ring of columns round the dais at (-30, 0, -25) with its sphere at
// height 52, walls, a bridge and plants.
ObjModel BuildScene3() {
    ObjModel m{"scene3-6.obj", {}, {}};
    m.Part("floor", "marble").Append(MakeGrid(290, 290, 20, 20, 10), Transform());
    Shape& columns = m.Part("columns", "stone");
    for (int i = 0; i < 12; ++i) {
        float a = 2 * kPi * i / 12;
        Vec3 p{95 * std::sin(a), 0, -25 + 95 * std::cos(a)};
        columns.Append(MakeCylinder(4, 90, 16, 6), At(p));
        columns.Append(MakeBox({12, 4, 12}, 6), At(p + Vec3{0, 92, 0}));
    }
    Shape& walls = m.Part("walls", "sandstone");
    walls.Append(MakeBox({270, 70, 6}, 20), At({0, 35, -140}));
    walls.Append(MakeBox({6, 40, 240}, 20), At({-140, 20, -15}));
    walls.Append(MakeBox({6, 40, 240}, 20), At({140, 20, -15}));
    walls.Append(MakeBox({200, 6, 16}, 20), At({0, 110, -25}));
    Shape& dais = m.Part("dais", "tile");
    dais.Append(MakeCylinder(30, 4, 32, 8), At({-30, 0, -25}));
    dais.Append(MakeCylinder(22, 4, 32, 8), At({-30, 4, -25}));
    dais.Append(MakeCylinder(14, 4, 24, 8), At({-30, 8, -25}));
    dais.Append(MakeCylinder(4, 28, 16, 8), At({-30, 12, -25}));
    m.Part("orb", "metal").Append(MakeSphere(12, 32, 16), At({-30, 52, -25}));
    Shape& plants = m.Part("plants", "plant_leaves");
    Random rng(36);
    for (int i = 0; i < 24; ++i) {
        float x = rng.Range(-130, 130), z = rng.Range(-130, -115);
        if (i % 2) { z = rng.Range(-120, 100); x = (i % 4 == 1) ? rng.Range(-134, -126) : rng.Range(126, 134); }
        float h = rng.Range(6, 14), yaw = rng.Range(0, kPi);
        plants.Append(MakePlant(h * 0.8f, h), At({x, 0, z}, yaw));
    }
    return m;
}

// The part-5 piece: a tiled cube with metal fins on every face, 28 units across.
ObjModel BuildCubeFins() {
    ObjModel m{"cubofin2.obj", {}, {}};
    m.Part("core", "tile").Append(MakeBox({14, 14, 14}, 3.5f), Transform());
    Shape& fins = m.Part("fins", "metal");
    const Transform faces[6] = {Transform(), Transform::RotateZ(kPi * 0.5f), Transform::RotateZ(kPi),
                                Transform::RotateZ(-kPi * 0.5f), Transform::RotateX(kPi * 0.5f),
                                Transform::RotateX(-kPi * 0.5f)};
    for (const Transform& face : faces)
        for (float offset : {-4.0f, 0.0f, 4.0f}) fins.Append(MakeBox({0.8f, 7, 10}, 2), face * At({offset, 10.5f, 0}));
    Shape& knobs = m.Part("knobs", "rust");
    for (int i = 0; i < 8; ++i)
        knobs.Append(MakeSphere(1.6f, 12, 8), At({(i & 1) ? 7.f : -7.f, (i & 2) ? 7.f : -7.f, (i & 4) ? 7.f : -7.f}));
    return m;
}

} // namespace

std::vector<ObjModel> BuildAllModels() {
    std::vector<ObjModel> models;
    models.push_back(BuildScene1());
    models.push_back(BuildPyramidField());
    models.push_back(BuildScene3());
    models.push_back(BuildMonitor());
    models.push_back(BuildMinion());
    models.push_back(BuildTorus("torus1-1.obj", "metal", 15, 4, 48, 16, Transform()));
    models.push_back(BuildTorus("torus2-1.obj", "rust", 24, 3, 64, 12, Transform::RotateX(0.5f)));
    // A ring round the Z axis: the Y-axis torus turned a quarter about X.
    models.push_back(BuildTorus("torus4-4-mp.obj", "marble", 50, 5, 40, 10, Transform::RotateX(kPi * 0.5f)));
    models.push_back(BuildCubeFins());
    for (ObjModel& m : models) {
        AttachMaterials(m);
        if (m.VertexCount() > kMaxMeshVertices) throw std::runtime_error(m.fileName + " has too many vertices");
    }
    return models;
}

void WriteModels(const std::filesystem::path& assetRoot) {
    for (const ObjModel& m : BuildAllModels()) {
        WriteFile(assetRoot / kModelFolder / m.fileName, WriteObjText(m));
        WriteFile(assetRoot / kModelFolder / m.MtlFileName(), WriteMtlText(m));
    }
}

} // namespace assetgen
