#include "Models.h"

#include <algorithm>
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
        add("foliage", {0.8f, 0.95f, 0.75f}, "foliage.dds", 16);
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

void ScaleAll(ObjModel& m, float factor) {
    for (MeshPart& part : m.parts) {
        Shape scaled;
        scaled.Append(part.shape, Transform::Scale({factor, factor, factor}));
        part.shape = std::move(scaled);
    }
}

// Desert scrub standing on y = 0: two crossed half-disc cards of the
// cut-out leaves, which read as a bush even where a pass draws them whole.
Shape MakeScrub(float width, float height) {
    Shape s, card = MakeDomeCard(width, height, 8);
    s.Append(card, Transform());
    s.Append(card, Transform::RotateY(kPi * 0.5f));
    return s;
}

// A potted plant of opaque leaves on y = 0, about `height` tall: the opaque
// passes that draw the scene lists show it.
void AddPottedPlant(ObjModel& m, const char* potMaterial, Vec3 at, float height, float yaw) {
    const float potRadius = 0.16f * height, potHeight = 0.28f * height;
    m.Part("pots", potMaterial).Append(MakeCylinder(potRadius, potHeight, 12, potHeight), At(at, yaw));
    Shape& leaves = m.Part("foliage", "foliage");
    const int blades = 9;
    for (int i = 0; i < blades; ++i) {
        // Three rings of blades, the inner ones upright and longest.
        const int ring = i % 3;
        const float tilt = 0.25f + 0.275f * ring, length = height * (0.85f - 0.12f * ring);
        const Transform base = At(at + Vec3{0, potHeight * 0.9f, 0}, yaw + 2 * kPi * i / blades);
        leaves.Append(MakeBlade(0.3f * height, length), base * Transform::RotateX(tilt));
    }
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

// Lines from -far to far, `cell` apart up to `near` from the middle and then
// doubling; `near` itself is always a line.
std::vector<float> SpreadingLines(float cell, float nearEdge, float farEdge) {
    std::vector<float> half;
    int cells = std::max(1, int(std::lround(nearEdge / cell)));
    for (int i = 0; i <= cells; ++i) half.push_back(nearEdge * i / cells);
    for (float step = nearEdge; half.back() < farEdge; step *= 2) half.push_back(std::min(farEdge, half.back() + step));
    std::vector<float> lines;
    for (size_t i = half.size(); i-- > 1;) lines.push_back(-half[i]);
    lines.insert(lines.end(), half.begin(), half.end());
    return lines;
}

std::vector<float> EvenLines(float from, float to, float cell) {
    int cells = std::max(1, int(std::lround((to - from) / cell)));
    std::vector<float> lines;
    for (int i = 0; i <= cells; ++i) lines.push_back(from + (to - from) * i / cells);
    return lines;
}

// The ground of the pyramid field: dunes that climb to a ring of mountains
// 3.6 to 4.5 km out. Short of the mountains it stays below y = -2, under the
// floor of the part-1 set.
float DesertHeight(float x, float z) {
    const float r = std::hypot(x, z), a = std::atan2(z, x);
    const float dunes = 4.0f * std::sin(x / 170.0f) * std::cos(z / 210.0f);
    const float crest = 900 + 300 * std::sin(3 * a + 1) + 180 * std::sin(7 * a + 2);
    return -6 + dunes + crest * SmoothStep(3600, 4300, r);
}

// Where part 1's sun shadow box (centre (0, -500, 0), 5000 x 3000 x 3000, the
// default sun) reaches, list 0 holds nothing but its ground; part 1 draws that
// shadow map from list 0 alone. The box ends about z = -1850 to the north and
// z = 1450 to the south, so the pyramids stand beyond those lines, the great
// one to the north, in front of the mountains that part 2's climbing shot
// looks out at. The minions swarm over the open sand between.
ObjModel BuildPyramidField() {
    ObjModel m{"piramids2-4.obj", {}, {}};
    const float half = 4500.0f;
    m.Part("ground", "sand").Append(MakeGrid(2 * half, 2 * half, 75, 75, 40.0f, DesertHeight), Transform());

    struct Placed { float x, z, r; };
    const float northEdge = -1950, southEdge = 1550, mountainFoot = 3500;
    auto fits = [&](float x, float z, float reach) {
        return (z + reach < northEdge || z - reach > southEdge) && std::hypot(x, z) + reach < mountainFoot;
    };
    std::vector<Placed> placed{{0, -2550, 540}};
    const Vec3 steppedAt[4] = {{-1500, -6, -2300}, {1500, -6, -2300}, {-800, -6, -2950}, {800, -6, -2950}};
    for (Vec3 p : steppedAt) placed.push_back({p.x, p.z, 130});
    Shape& stones = m.Part("pyramids", "sandstone");
    stones.Append(MakePyramid(760, 530, 60), At({0, -6, -2550}));
    Random rng(24);
    for (int tries = 0; placed.size() < 60 && tries < 6000; ++tries) {
        float base = rng.Range(70, 300);
        float x = rng.Range(-3000, 3000), z = rng.Range(-3250, 3250);
        // A turned square reaches 0.71 of its side from the centre.
        float reach = base * 0.71f;
        bool clear = fits(x, z, reach);
        for (const Placed& p : placed) clear = clear && std::hypot(x - p.x, z - p.z) > (p.r + base * 0.75f);
        if (!clear) continue;
        placed.push_back({x, z, base * 0.75f});
        // One draw per statement: argument order would make the output compiler-dependent.
        float height = base * rng.Range(0.55f, 0.8f);
        float yaw = rng.Range(0, kPi);
        stones.Append(MakePyramid(base, height, 40), At({x, -6, z}, yaw));
    }
    Shape& stepped = m.Part("stepped", "stone");
    for (Vec3 p : steppedAt) stepped.Append(MakeStepPyramid(180, 22, 6, 20), At(p));
    Shape& scrub = m.Part("scrub", "plant_leaves");
    for (int n = 0, tries = 0; n < 80 && tries < 6000; ++tries) {
        float x = rng.Range(-3000, 3000), z = rng.Range(-3250, 3250);
        float w = rng.Range(6, 12);
        float h = w * rng.Range(0.4f, 0.6f);
        float yaw = rng.Range(0, kPi);
        bool clear = fits(x, z, w);
        for (const Placed& p : placed) clear = clear && std::hypot(x - p.x, z - p.z) > p.r + w;
        if (!clear) continue;
        scrub.Append(MakeScrub(w, h), At({x, DesertHeight(x, z) - 0.3f, z}, yaw));
        ++n;
    }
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
    ScaleAll(m, 1.5f);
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

// The part-1 set: a round plaza of 1-unit tiles, crates and plants inside
// the ring 10 to 130 from the origin where the monitors start, an avenue of
// columns running north past the tori, towers out to about 1.5 km, and a
// city stretching north to the landmark 11 km away that the climbing shot
// looks at.
ObjModel BuildScene1() {
    ObjModel m{"scene1-37.obj", {}, {}};
    // Out to 50 km, where its edge lies within two degrees of the horizon of
    // the climbing shot's last view.
    std::vector<float> groundZ = EvenLines(-14000, 2000, 500);
    groundZ.insert(groundZ.begin(), {-50000, -26000});
    m.Part("ground", "concrete").Append(MakeGridOnLines(SpreadingLines(500, 6000, 48000), groundZ, 12), Transform());
    Shape& tiles = m.Part("plaza", "tile");
    for (int k = -7; k <= 7; ++k)
        for (int i = -7; i <= 7; ++i) {
            if ((i + k) % 3 == 0 || std::hypot(float(i), float(k)) > 7) continue;
            tiles.Append(MakeBox({0.96f, 0.06f, 0.96f}, 1), At({float(i), 0.03f, float(k)}));
        }
    Shape& crates = m.Part("crates", "stone");
    Random rng(137);
    for (int i = 0; i < 10; ++i) {
        float a = rng.Range(0, 2 * kPi), r = rng.Range(4, 7), s = rng.Range(0.5f, 1.1f), yaw = rng.Range(0, kPi);
        crates.Append(MakeBox({s, s, s}, 1), At({r * std::sin(a), s * 0.5f, r * std::cos(a)}, yaw));
    }
    Shape& bollards = m.Part("bollards", "metal");
    for (int k = 0; k < 16; ++k) {
        float a = 2 * kPi * (k + 0.5f) / 16;
        bollards.Append(MakeCylinder(0.12f, 0.9f, 10, 1), At({7.9f * std::sin(a), 0, 7.9f * std::cos(a)}));
    }
    // Kept off the line the opening shot rises along, (0, y, 1.3).
    for (int n = 0, tries = 0; n < 14 && tries < 400; ++tries) {
        float a = rng.Range(0, 2 * kPi), r = rng.Range(3, 6.5f), h = rng.Range(0.7f, 1.6f), yaw = rng.Range(0, kPi);
        Vec3 at{r * std::sin(a), 0, r * std::cos(a)};
        if (std::hypot(at.x, at.z - 1.3f) < 2.5f) continue;
        AddPottedPlant(m, "rust", at, h, yaw);
        ++n;
    }
    // Wide enough for the tumbling tori above the avenue at (0, 40, -128).
    Shape& columns = m.Part("columns", "stone");
    for (int k = 0; k < 12; ++k)
        for (float x : {-40.0f, 40.0f}) {
            float z = -150.0f - 35.0f * k;
            columns.Append(MakeCylinder(2, 30, 16, 4), At({x, 0, z}));
            columns.Append(MakeBox({5.5f, 2, 5.5f}, 4), At({x, 31, z}));
        }
    Shape& towers = m.Part("towers", "bricks");
    for (int placed = 0, tries = 0; placed < 48 && tries < 4000; ++tries) {
        float x = rng.Range(-700, 700), z = rng.Range(-1200, 500);
        float w = rng.Range(20, 80), d = rng.Range(20, 80), h = rng.Range(40, 380);
        // Clear of the corridor the climbing shots fly along x = 10.3, of the
        // monitors' ring, and of the sideways track along z = 10.3 out to
        // x = 620 at eye height, which looks north over 60 units of open ground.
        if (std::fabs(x) < 60 + w || std::hypot(x, z) < 140 + 0.5f * std::hypot(w, d)) continue;
        if (z + 0.5f * d > -50 && z - 0.5f * d < 25 && x + 0.5f * w > -30 && x - 0.5f * w < 650) continue;
        towers.Append(MakeBox({w, h, d}, 10), At({x, h * 0.5f, z}));
        ++placed;
    }
    m.Part("spire", "paint_white").Append(MakeBox({40, 600, 40}, 10), At({0, 300, -1150}));
    Shape& city = m.Part("city", "concrete");
    const Vec3 landmarkAt{0, 0, -11000};
    for (int placed = 0, tries = 0; placed < 90 && tries < 4000; ++tries) {
        float x = rng.Range(-4500, 4500), z = rng.Range(-12500, -2000);
        float w = rng.Range(60, 260), d = rng.Range(60, 260), h = rng.Range(120, 900);
        // An avenue runs north to the landmark, with room round its foot.
        if (std::fabs(x) < 150 + w || std::hypot(x - landmarkAt.x, z - landmarkAt.z) < 600) continue;
        city.Append(MakeBox({w, h, d}, 10), At({x, h * 0.5f, z}));
        ++placed;
    }
    Shape& landmark = m.Part("landmark", "paint_white");
    const Vec3 tiers[4] = {{360, 500, 360}, {240, 500, 240}, {120, 500, 120}, {30, 300, 30}};
    float base = 0;
    for (Vec3 size : tiers) {
        landmark.Append(MakeBox(size, 10), At(landmarkAt + Vec3{0, base + size.y * 0.5f, 0}));
        base += size.y;
    }
    return m;
}

// The frame of grid cells round a rectangular hole, on the given lines; the
// hole's edges must be lines.
Shape MakeGroundAround(const std::vector<float>& xs, const std::vector<float>& zs, Vec2 holeMin, Vec2 holeMax,
                       float uvUnit, const std::function<float(float, float)>& heightAt = {}) {
    auto outside = [&](float x0, float z0, float x1, float z1) {
        float x = 0.5f * (x0 + x1), z = 0.5f * (z0 + z1);
        return x < holeMin.x || x > holeMax.x || z < holeMin.y || z > holeMax.y;
    };
    return MakeGridOnLines(xs, zs, uvUnit, heightAt, outside);
}

// Adds `extra` to the sorted lines, keeping them sorted and distinct.
std::vector<float> WithLines(std::vector<float> lines, std::initializer_list<float> extra) {
    lines.insert(lines.end(), extra);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end(), [](float a, float b) { return std::fabs(a - b) < 0.01f; }),
                lines.end());
    return lines;
}

// The walls of a sunken basin, facing inwards, from y = -depth up to 0.
Shape MakeBasinWalls(Vec2 lo, Vec2 hi, float depth, float uvUnit) {
    Shape s;
    const Vec2 corners[4] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    const Vec3 centre{0.5f * (lo.x + hi.x), 0, 0.5f * (lo.y + hi.y)};
    float along = 0;
    for (int i = 0; i < 4; ++i) {
        Vec3 a{corners[i].x, 0, corners[i].y}, b{corners[(i + 1) % 4].x, 0, corners[(i + 1) % 4].y};
        Vec3 dir = Normalize(b - a);
        // (a, b, b + up) winds round dir x up; the wall faces the centre.
        Vec3 n{-dir.z, 0, dir.x};
        const bool flip = Dot(n, centre - a) < 0;
        if (flip) n = -n;
        float len = Length(b - a);
        uint32_t first = uint32_t(s.vertices.size());
        s.AddVertex(a + Vec3{0, -depth, 0}, {along / uvUnit, depth / uvUnit}, n);
        s.AddVertex(b + Vec3{0, -depth, 0}, {(along + len) / uvUnit, depth / uvUnit}, n);
        s.AddVertex(b, {(along + len) / uvUnit, 0}, n);
        s.AddVertex(a, {along / uvUnit, 0}, n);
        if (flip) {
            s.AddTriangle(first, first + 2, first + 1);
            s.AddTriangle(first, first + 3, first + 2);
        } else {
            s.AddTriangle(first, first + 1, first + 2);
            s.AddTriangle(first, first + 2, first + 3);
        }
        along += len;
    }
    return s;
}

// The part-3 hall: a marble floor within 150 units of the origin, a ring of
// columns round the dais at (-30, 0, -25) with its sphere at height 52,
// walls, a bridge and potted plants, and in front of the dais a basin three
// deep, where the rising shot starts below floor level. Round it a sand
// plain with mesas runs out to hills, for the shots that look at the
// hall from kilometres off.
ObjModel BuildScene3() {
    ObjModel m{"scene3-6.obj", {}, {}};
    const Vec2 basinMin{-15, 17}, basinMax{15, 33};
    const float basinDepth = 3;
    m.Part("floor", "marble")
        .Append(MakeGroundAround(WithLines(EvenLines(-145, 145, 14.5f), {basinMin.x, basinMax.x}),
                                 WithLines(EvenLines(-145, 145, 14.5f), {basinMin.y, basinMax.y}), basinMin, basinMax, 10),
                Transform());
    Shape& basin = m.Part("basin", "tile");
    basin.Append(MakeGrid(basinMax.x - basinMin.x, basinMax.y - basinMin.y, 3, 2, 5),
                 At({0.5f * (basinMin.x + basinMax.x), -basinDepth, 0.5f * (basinMin.y + basinMax.y)}));
    basin.Append(MakeBasinWalls(basinMin, basinMax, basinDepth, 5), Transform());
    // The torus row runs 32 km each way along the z axis: its valley stays
    // flat. The hills stay below the dive of part 3 shot 0, which starts
    // 13 km out at height 1500.
    auto hills = [](float x, float z) {
        float ridge = 0.6f + 0.4f * std::sin(x / 9000 + 1) * std::cos(z / 11000);
        float r = std::hypot(x, z);
        return (900 * SmoothStep(6000, 20000, r) + 2000 * SmoothStep(20000, 60000, r)) * ridge *
               SmoothStep(2000, 8000, std::fabs(x));
    };
    const std::vector<float> plainLines = SpreadingLines(145, 145, 76800);
    m.Part("plain", "sand").Append(MakeGroundAround(plainLines, plainLines, {-145, -145}, {145, 145}, 40, hills),
                                   Transform());
    // Mesas 2.5 to 9 km out, off the valley of the torus row: landmarks for
    // the shots that look at the hall from far away.
    Random rng(36);
    Shape& mesas = m.Part("mesas", "sandstone");
    for (int n = 0, tries = 0; n < 14 && tries < 400; ++tries) {
        float a = rng.Range(0, 2 * kPi), r = rng.Range(2500, 9000);
        float radius = rng.Range(300, 800);
        float height = rng.Range(150, 550);
        float x = r * std::cos(a), z = r * std::sin(a);
        if (std::fabs(x) < 600 + radius) continue;
        mesas.Append(MakeCylinder(radius, height + 20, 14, 60), At({x, -20, z}, a));
        ++n;
    }
    // A half step round, so no column stands on the axis of the torus row.
    Shape& columns = m.Part("columns", "stone");
    for (int i = 0; i < 12; ++i) {
        float a = 2 * kPi * (i + 0.5f) / 12;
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
    // Along the walls; those by the back wall leave the torus row's ring
    // (x within 39 at z = -128) room.
    for (int i = 0; i < 24; ++i) {
        float x = rng.Range(50, 125) * (i % 4 < 2 ? -1 : 1), z = rng.Range(-129, -124);
        if (i % 2) { z = rng.Range(-115, 95); x = (i % 4 == 1) ? rng.Range(-130, -126) : rng.Range(126, 130); }
        float h = rng.Range(6, 14), yaw = rng.Range(0, kPi);
        AddPottedPlant(m, "stone", {x, 0, z}, h, yaw);
    }
    return m;
}

// The part-5 piece: a tiled cube with metal fins on every face.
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
    // Drawn at 1.8 times the design size, about 50 units across: the closing
    // shot circles out to 110 units away and should still be filled by it.
    ScaleAll(m, 1.8f);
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
    // The row stands at height 40 through the hall, so the ring stays above
    // its floor.
    models.push_back(BuildTorus("torus4-4-mp.obj", "marble", 34, 5, 40, 10, Transform::RotateX(kPi * 0.5f)));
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
