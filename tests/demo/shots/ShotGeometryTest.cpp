// The stand-in scene files against the scripted flight: from the flight
// camera's own poses at the start, middle and end of every step, no camera is
// inside a solid or behind a surface, and each frame shows geometry of the
// lists its part draws. The animated instances start clear of the static
// scene, and list 0 casts no sun shadow on part 1, whose shadow map it fills.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>

#include "SceneGeometry.h"
#include "ShotPoses.h"

namespace shots {
namespace {

constexpr double kNearClip = 1, kFarClip = 650000;
constexpr double kTanHalfFovY = 0.41421356; // tan(pi / 8)
constexpr double kAspect = 16.0 / 9.0;
constexpr int kRaysX = 16, kRaysY = 9;
// A frame must show geometry in this share of a 16 x 9 grid of rays: a
// speck or an empty sky falls far below it.
constexpr double kMinCoverage = 0.10;
// Directions probed round a camera: in each the nearest surface must face it.
constexpr int kProbeDirections = 64;

// Torus-row copies in the full programs and in the reduced one.
constexpr int kTorusRowsFull = 250, kTorusRowsLite = 30;
// The animated instances the application sets up.
constexpr double kMinionScale = 12;
const V3 kTorusSpinCentre{0, 40, -128};

std::filesystem::path ModelPath(const char* file) {
    return std::filesystem::path(CORVADEL_ASSET_DIR) / "Models/2026" / file;
}

struct SceneFiles {
    ObjModel scene1 = LoadObj(ModelPath("scene1-37.obj"));
    ObjModel pyramids = LoadObj(ModelPath("piramids2-4.obj"));
    ObjModel scene3 = LoadObj(ModelPath("scene3-6.obj"));
    ObjModel monitor = LoadObj(ModelPath("monitor6.obj"));
    ObjModel minion = LoadObj(ModelPath("minion1.obj"));
    ObjModel torus1 = LoadObj(ModelPath("torus1-1.obj"));
    ObjModel torus2 = LoadObj(ModelPath("torus2-1.obj"));
    ObjModel ring = LoadObj(ModelPath("torus4-4-mp.obj"));
    ObjModel cube = LoadObj(ModelPath("cubofin2.obj"));
};

const SceneFiles& Files() {
    static const SceneFiles files;
    return files;
}

// Record k of the torus row: the first two hold iteration 1, then record k
// stands at -128 k for odd k and +128 k for even k. Their spin about the row's
// axis leaves a ring where it is, so the row is static geometry.
Placement TorusRowPlacement(int k) {
    int i = std::max(k, 1);
    Placement p;
    p.t = {0, 40, (i % 2 ? -128.0 : 128.0) * i};
    return p;
}

// What a part's passes draw: `solid` for where a camera may be, `visible` for
// what it shows. Part 1 draws list 0 only where its depth equals the
// pre-pass, which holds the other lists, so list 0 shows nowhere there.
struct PartWorlds {
    World solid, visible;
};

const PartWorlds& WorldsOf(int part) {
    static std::map<int, std::unique_ptr<PartWorlds>> cache;
    auto& slot = cache[part];
    if (slot) return *slot;
    slot = std::make_unique<PartWorlds>();
    const SceneFiles& f = Files();
    switch (part) {
    case 1:
        slot->solid.Add(f.scene1);
        slot->solid.Add(f.pyramids);
        slot->visible.Add(f.scene1);
        break;
    case 2:
        slot->solid.Add(f.pyramids);
        slot->visible.Add(f.pyramids);
        break;
    case 3:
        slot->solid.Add(f.scene3);
        slot->visible.Add(f.scene3);
        for (int k = 0; k < kTorusRowsFull; ++k) slot->solid.Add(f.ring, TorusRowPlacement(k));
        for (int k = 0; k < kTorusRowsLite; ++k) slot->visible.Add(f.ring, TorusRowPlacement(k));
        break;
    case 5:
        slot->solid.Add(f.cube);
        slot->visible.Add(f.cube);
        break;
    }
    slot->solid.Build();
    slot->visible.Build();
    return *slot;
}

// The first probe direction whose nearest surface is seen from behind: the
// point is inside a solid or under an open surface. Empty when there is none.
std::string BehindASurface(const World& world, V3 p) {
    static const std::vector<V3> dirs = SphereDirections(kProbeDirections);
    for (V3 d : dirs) {
        Hit hit;
        if (world.Nearest(p, d, 1e-6, 1e9, hit) && !hit.front) {
            std::ostringstream s;
            s << "surface seen from behind " << hit.t << " away along (" << d.x << ", " << d.y << ", " << d.z << ")";
            return s.str();
        }
    }
    return {};
}

double Coverage(const World& world, const ShotPose& pose) {
    int hits = 0;
    for (int j = 0; j < kRaysY; ++j)
        for (int i = 0; i < kRaysX; ++i) {
            double x = ((i + 0.5) / kRaysX * 2 - 1) * kTanHalfFovY * kAspect;
            double y = (1 - (j + 0.5) / kRaysY * 2) * kTanHalfFovY;
            V3 d = Normalize(pose.forward + pose.right * x + pose.up * y);
            double depthPerUnit = Dot(d, pose.forward);
            hits += world.AnyFront(pose.position, d, kNearClip / depthPerUnit, kFarClip / depthPerUnit);
        }
    return double(hits) / (kRaysX * kRaysY);
}

std::string Describe(const ShotPose& p) {
    std::ostringstream s;
    s << "part " << p.part << " step " << p.step << " shot " << p.shot << " " << p.when << " (frame " << p.frame
      << ") camera (" << p.position.x << ", " << p.position.y << ", " << p.position.z << ") looking ("
      << p.forward.x << ", " << p.forward.y << ", " << p.forward.z << ")";
    return s.str();
}

const std::vector<ShotPose>& Poses() {
    static const std::vector<ShotPose> poses = SampleShotPoses();
    return poses;
}

TEST(ShotViews, EveryStepOfTheTimelineIsSampled) {
    std::map<int, int> stepsPerPart;
    for (const ShotPose& p : Poses())
        if (p.when == std::string("start")) ++stepsPerPart[p.part];
    EXPECT_EQ(stepsPerPart, (std::map<int, int>{{1, 23}, {2, 13}, {3, 18}, {5, 1}}));
}

TEST(ShotViews, NoCameraIsInsideASolidOrBehindASurface) {
    const double torusSweep = std::max(Files().torus1.MaxRadius(), Files().torus2.MaxRadius());
    for (const ShotPose& pose : Poses()) {
        std::string behind = BehindASurface(WorldsOf(pose.part).solid, pose.position);
        EXPECT_TRUE(behind.empty()) << Describe(pose) << ": " << behind;
        // The tumbling tori of part 1 sweep a sphere round their centre.
        if (pose.part == 1) {
            EXPECT_GT(Length(pose.position - kTorusSpinCentre), torusSweep) << Describe(pose);
        }
    }
}

TEST(ShotViews, EveryFrameShowsGeometry) {
    for (const ShotPose& pose : Poses()) {
        double coverage = Coverage(WorldsOf(pose.part).visible, pose);
        EXPECT_GE(coverage, kMinCoverage) << Describe(pose);
    }
}

// Minion starts: (x, y, z) with x, z in -5 .. 5 and y in 30 .. 40 on the unit
// grid, drawn 12 times larger about the origin; the rolls turn a minion about
// its feet, so its body stays within its largest radius of that point.
TEST(InstanceStarts, NoMinionStartsInsideListZero) {
    World pyramids;
    pyramids.Add(Files().pyramids);
    pyramids.Build();
    const double reach = Files().minion.MaxRadius() * kMinionScale;
    int blocked = 0;
    for (int x = -5; x <= 5; ++x)
        for (int y = 30; y <= 40; ++y)
            for (int z = -5; z <= 5; ++z) {
                V3 feet = V3{double(x), double(y), double(z)} * kMinionScale;
                bool clear = !pyramids.AnyWithin(feet, reach) && BehindASurface(pyramids, feet).empty();
                if (!clear) {
                    ADD_FAILURE() << "a minion starting at (" << x << ", " << y << ", " << z << ") meets list 0";
                    if (++blocked > 5) return;
                }
            }
}

// Monitors start resting on the ground 10 to 130 from the origin at any angle;
// nothing of the part-1 set but the ground may stand in that ring.
TEST(InstanceStarts, MonitorRingIsClearOfThePart1Set) {
    double footprint = 0, height = 0;
    for (const Triangle& t : Files().monitor.triangles)
        for (V3 v : {t.a, t.b, t.c}) {
            footprint = std::max(footprint, std::hypot(v.x, v.z));
            height = std::max(height, v.y);
        }
    const double inner = 10 - footprint, outer = 130 + footprint, floorTop = 0.1;
    for (const Triangle& t : Files().scene1.triangles) {
        double lo = std::min({t.a.y, t.b.y, t.c.y}), hi = std::max({t.a.y, t.b.y, t.c.y});
        if (hi <= floorTop || lo >= height) continue;
        // The triangle's shadow on the ground plane against the ring.
        double farthest = 0;
        for (V3 v : {t.a, t.b, t.c}) farthest = std::max(farthest, std::hypot(v.x, v.z));
        Triangle flat{{t.a.x, 0, t.a.z}, {t.b.x, 0, t.b.z}, {t.c.x, 0, t.c.z}};
        bool meets = farthest >= inner && Distance({0, 0, 0}, flat) <= outer;
        ASSERT_FALSE(meets) << "a surface of scene1 stands in the monitor ring near (" << t.a.x << ", " << t.a.y
                            << ", " << t.a.z << ")";
    }
}

TEST(InstanceStarts, TumblingToriAndTheTorusRowKeepClear) {
    World scene1;
    scene1.Add(Files().scene1);
    scene1.Build();
    for (const ObjModel* torus : {&Files().torus1, &Files().torus2}) {
        EXPECT_FALSE(scene1.AnyWithin(kTorusSpinCentre, torus->MaxRadius())) << torus->file << " tumbles into scene1";
        EXPECT_TRUE(BehindASurface(scene1, kTorusSpinCentre).empty());
    }

    World scene3;
    scene3.Add(Files().scene3);
    scene3.Build();
    for (int k = 0; k < kTorusRowsFull; ++k) {
        const Placement at = TorusRowPlacement(k);
        ASSERT_FALSE(scene3.Intersects(Placed(Files().ring, at))) << "torus row record " << k << " at z " << at.t.z;
        V3 top{0, -1e9, 0};
        for (const Triangle& t : Files().ring.triangles)
            if (t.a.y > top.y) top = t.a;
        ASSERT_TRUE(BehindASurface(scene3, at.Apply(top + V3{0, 0.01, 0})).empty()) << "torus row record " << k;
    }
}

// Part 1 draws the sun's shadow map from list 0 alone, from the shadow camera
// of the render paths: looking along -sun with up (0, 0, 1), a box of the
// default extents 5000 x 3000 round (0, -500, 0), reaching 3000 towards the
// sun. Inside that box list 0 may hold only ground below part 1's floor
// (y = 0), or it would shadow the set from out of sight.
TEST(SunOnThePart1Set, ListZeroCastsIntoTheShadowBoxOnlyFromBelowTheFloor) {
    const V3 back = SunDirection(), forward = back * -1;
    const V3 right = Normalize(Cross(forward, {0, 0, 1})), up = Cross(right, forward);
    const V3 centre{0, -500, 0};
    // The centre snaps to the map's texels, less than 3 units away.
    const double snap = 3, halfX = 2500 + snap, halfY = 1500 + snap, depth = 3000 + snap, floorLine = -1;
    int casting = 0;
    for (const Triangle& t : Files().pyramids.triangles) {
        V3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
        for (V3 p : {t.a, t.b, t.c}) {
            V3 q = p - centre, l{Dot(q, right), Dot(q, up), Dot(q, back)};
            lo = {std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
            hi = {std::max(hi.x, l.x), std::max(hi.y, l.y), std::max(hi.z, l.z)};
        }
        bool inBox = hi.x > -halfX && lo.x < halfX && hi.y > -halfY && lo.y < halfY && hi.z > -snap && lo.z < depth;
        if (inBox && std::max({t.a.y, t.b.y, t.c.y}) > floorLine) {
            if (++casting <= 5)
                ADD_FAILURE() << "list 0 casts into part 1's shadow box near (" << t.a.x << ", " << t.a.y << ", "
                              << t.a.z << ")";
        }
    }
    EXPECT_EQ(casting, 0);
}

} // namespace
} // namespace shots
