// Checks a captured frame of the demo against an independent picture of what
// it must show: the camera pose of that present, from the timeline and the
// flight camera stepped as the run loop steps them; where that camera sees
// the static geometry of the part, from a ray cast through the stand-in scene
// files; and the sky's colour in every other direction, from the function the
// sky texture was generated from.
//
// The post effects tone-map the frame with an exposure that adapts from frame
// to frame, or leave the colour as it is with HDR processing off: the sky is
// compared after the identity and after the tone curve at each exposure of a
// fine grid, and the mapping under which most sky samples match is taken.
//
// Samples are taken on a grid and kept only where a small cross of rays
// round them agrees (no silhouette edges). Then:
//   - the frame has many colours (not one colour, not a blank);
//   - where the ray misses the static geometry, the frame shows the sky
//     (at least half of such samples: the animated instances cover some);
//   - where it hits, the frame shows something other than the sky, in many
//     colours; and lit (not black) where the face turns to the sun and no
//     static geometry stands between them. Faces turned away get the
//     ambient light alone, a fortieth of the sun's, and may go near black at
//     the exposure that the sunlit plaza and the sky set.
//
// usage: e2e_frame_check ASSETS PNG PRESENT        check one capture
//        e2e_frame_check ASSETS --plan PART        geometry share of each step
#include <png.h>

#include <DirectXMath.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "SceneGeometry.h"
#include "SkyBox.h"
#include "demo/DemoTimeline.h"
#include "demo/FlightCamera.h"
#include "engine/resources/Camera.h"

namespace {

using shots::V3;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kGridX = 96;
constexpr int kGridY = 54;
// Half the side of the cross of rays round each sample, in pixels.
constexpr double kCrossPixels = 3.0;

// The scene camera: vertical field of view pi / 4 over a 16:9 frame, from 1
// to 650000 with reversed depth.
constexpr double kTanHalfFovY = 0.41421356;
constexpr double kAspect = double(kWidth) / kHeight;
constexpr double kNearClip = 1.0;
constexpr double kFarClip = 650000.0;
// The sky sphere: twenty times the scene diagonal round the origin.
constexpr double kSkyRadiusScale = 20.0;

constexpr int kTorusRowsLite = 30;

// Exposures tried: 2^(k / kExposureSteps) for |k| <= kExposureRange.
constexpr int kExposureSteps = 16;
constexpr int kExposureRange = 8 * kExposureSteps;
// The tone curve's constant, 2 / (3 sqrt 3).
constexpr double kToneCurveKnee = 0.384900182;

// A sample shows the sky when every channel lies this close to the sky's
// colour (8-bit units): the texture's bilinear lookup, the 11- and 10-bit
// float target and the 10-bit back buffer stay well within it.
constexpr int kSkyTolerance = 24;
constexpr int kMinColours = 64;
// Part 1's monitors rise and tumble through the sky, and any shot may look
// through the instances: a share of the sky's samples shows them.
constexpr double kMinSkyMatch = 0.5;
constexpr double kMinGeometryUnlikeSky = 0.7;
constexpr int kMinGeometryColours = 16;
// A sunward sample: the face's normal within about 75 degrees of the sun
// (the sun then gives at least ten times the ambient light), and the way to
// the sun clear. The animated instances, which the static geometry does not
// hold, may cover or shadow a few.
constexpr double kMinSunCosine = 0.25;
constexpr double kMinSunwardLit = 0.9;
constexpr int kLitLevel = 12; // brightest channel of a lit sample, 8-bit
constexpr double kMinShare = 0.05;
constexpr double kMinSunwardShare = 0.02;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Pose {
    int part = 0, step = 0;
    V3 position, forward, up, right;
};

V3 ToV3(DirectX::FXMVECTOR v)
{
    DirectX::XMFLOAT3 f;
    DirectX::XMStoreFloat3(&f, v);
    return {f.x, f.y, f.z};
}

// The run loop's order: the timeline sees the time of the frames before, the
// camera moves, then the frame's time is added. The first frame's time is 0
// (no present yet), every later one 1/60 s. Calls `visit` after each frame
// with its present number; stops when `visit` returns false or the demo ends.
template <class Visit>
void ReplayTimeline(Visit visit)
{
    DemoTimeline::Initialize();
    PerspectiveCamera camera;
    FlightCamera flight(camera, DirectX::XMVectorSet(0, 1, 0, 0));
    float stepTimeMs = 0;
    for (int present = 1;; ++present) {
        DemoTimeline::Update(stepTimeMs);
        const int part = DemoTimeline::GetCurrentPart();
        if (part == DemoTimeline::EndPart)
            return;
        const float deltaT = present == 1 ? 0.0f : 1.0f / 60.0f;
        flight.Update(deltaT);
        stepTimeMs += deltaT * 1000.0f;
        const Pose pose = {part, DemoTimeline::CurrentStep, ToV3(camera.GetPosition()), ToV3(camera.GetForwardVec()),
                           ToV3(camera.GetUpVec()), ToV3(camera.GetRightVec())};
        if (!visit(present, pose))
            return;
    }
}

std::filesystem::path ModelPath(const std::string& assets, const char* file)
{
    return std::filesystem::path(assets) / "Models/2026" / file;
}

// What the part's colour pass shows of the static lists. Part 1 draws list 0
// only where it matches the pre-pass, which does not hold it; the rings of
// part 3 spin about their own axis and stay where they are.
shots::World StaticWorld(const std::string& assets, int part)
{
    shots::World world;
    switch (part) {
    case 1:
        world.Add(shots::LoadObj(ModelPath(assets, "scene1-37.obj")));
        break;
    case 2:
        world.Add(shots::LoadObj(ModelPath(assets, "piramids2-4.obj")));
        break;
    case 3: {
        world.Add(shots::LoadObj(ModelPath(assets, "scene3-6.obj")));
        const shots::ObjModel ring = shots::LoadObj(ModelPath(assets, "torus4-4-mp.obj"));
        for (int k = 0; k < kTorusRowsLite; ++k) {
            const int i = std::max(k, 1);
            shots::Placement at;
            at.t = {0, 40, (i % 2 ? -128.0 : 128.0) * i};
            world.Add(ring, at);
        }
        break;
    }
    case 5:
        world.Add(shots::LoadObj(ModelPath(assets, "cubofin2.obj")));
        break;
    default:
        break;
    }
    world.Build();
    return world;
}

// The scene diagonal: the bounds of list 0, the pyramids.
double SceneLength(const std::string& assets)
{
    const shots::ObjModel pyramids = shots::LoadObj(ModelPath(assets, "piramids2-4.obj"));
    V3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const shots::Triangle& t : pyramids.triangles)
        for (V3 v : {t.a, t.b, t.c}) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    return shots::Length(hi - lo);
}

V3 PixelRay(const Pose& pose, double px, double py)
{
    const double x = (px / kWidth * 2 - 1) * kTanHalfFovY * kAspect;
    const double y = (1 - py / kHeight * 2) * kTanHalfFovY;
    return shots::Normalize(pose.forward + pose.right * x + pose.up * y);
}

bool SeesGeometry(const shots::World& world, const Pose& pose, V3 ray)
{
    const double depthPerUnit = shots::Dot(ray, pose.forward);
    return world.AnyFront(pose.position, ray, kNearClip / depthPerUnit, kFarClip / depthPerUnit);
}

// Whether the surface seen along the ray turns to the sun with nothing of the
// static geometry in the way.
bool Sunward(const shots::World& world, const Pose& pose, V3 ray)
{
    shots::Hit hit;
    if (!world.Nearest(pose.position, ray, 0, kFarClip, hit) || !hit.front)
        return false;
    const V3 sun = shots::SunDirection();
    if (shots::Dot(hit.normal, sun) < kMinSunCosine)
        return false;
    const V3 point = pose.position + ray * hit.t + hit.normal * 1e-3;
    shots::Hit blocker;
    return !world.Nearest(point, sun, 0, kFarClip, blocker);
}

enum class Kind { Edge, Sky, Geometry };

Kind Classify(const shots::World& world, const Pose& pose, double px, double py)
{
    const double d = kCrossPixels;
    const double at[5][2] = {{0, 0}, {-d, 0}, {d, 0}, {0, -d}, {0, d}};
    int hits = 0;
    for (const auto& offset : at)
        hits += SeesGeometry(world, pose, PixelRay(pose, px + offset[0], py + offset[1]));
    return hits == 0 ? Kind::Sky : hits == 5 ? Kind::Geometry : Kind::Edge;
}

double SrgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

// Texel (x, y) of a face of the sky texture as stored: 8-bit sRGB of the
// generator's colour at the texel's centre, decoded.
V3 SkyTexel(int face, int x, int y)
{
    const int size = assetgen::kSkyFaceSize;
    x = std::clamp(x, 0, size - 1);
    y = std::clamp(y, 0, size - 1);
    const assetgen::Vec3 c = assetgen::SkyColor(assetgen::CubeTexelDirection(face, x, y, size));
    auto channel = [](float v) { return SrgbToLinear(std::lround(v * 255) / 255.0); };
    return {channel(c.x), channel(c.y), channel(c.z)};
}

// The sky's linear colour along a ray: where the ray leaves the sky sphere,
// seen from the origin, the bilinear lookup of the cube's top level.
V3 SkyColorAlong(const Pose& pose, V3 ray, double sceneLength)
{
    const double radius = sceneLength * kSkyRadiusScale;
    const double b = shots::Dot(pose.position, ray);
    const double c = shots::Dot(pose.position, pose.position) - radius * radius;
    const V3 d = pose.position + ray * (-b + std::sqrt(b * b - c));

    // Face and coordinates as the cube's faces were laid out (+X, -X, +Y, -Y, +Z, -Z).
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    int face;
    double s, t;
    if (ax >= ay && ax >= az) {
        face = d.x > 0 ? 0 : 1;
        s = (d.x > 0 ? -d.z : d.z) / ax;
        t = -d.y / ax;
    } else if (ay >= az) {
        face = d.y > 0 ? 2 : 3;
        s = d.x / ay;
        t = (d.y > 0 ? d.z : -d.z) / ay;
    } else {
        face = d.z > 0 ? 4 : 5;
        s = (d.z > 0 ? d.x : -d.x) / az;
        t = -d.y / az;
    }
    const int size = assetgen::kSkyFaceSize;
    const double x = (s + 1) * 0.5 * size - 0.5, y = (t + 1) * 0.5 * size - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const V3 top = SkyTexel(face, x0, y0) * (1 - fx) + SkyTexel(face, x0 + 1, y0) * fx;
    const V3 bottom = SkyTexel(face, x0, y0 + 1) * (1 - fx) + SkyTexel(face, x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// How the post effects may have mapped the scene colour: exposure 0 stands
// for no mapping, any other for the tone curve after that exposure.
Rgb Displayed(V3 linear, double exposure)
{
    auto channel = [exposure](double v) {
        if (exposure > 0) {
            const double c = v * exposure, c15 = c * std::sqrt(c);
            v = c15 / (c15 + kToneCurveKnee);
        }
        return int(std::lround(LinearToSrgb(std::clamp(v, 0.0, 1.0)) * 255));
    };
    return {channel(linear.x), channel(linear.y), channel(linear.z)};
}

bool LooksLike(Rgb a, Rgb b)
{
    return std::abs(a.r - b.r) <= kSkyTolerance && std::abs(a.g - b.g) <= kSkyTolerance &&
           std::abs(a.b - b.b) <= kSkyTolerance;
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const
    {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

bool ReadPng(const char* path, Image& image)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path))
        return false;
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

int CountColours(const std::vector<Rgb>& samples)
{
    std::set<int> colours;
    for (Rgb c : samples)
        colours.insert(c.r << 16 | c.g << 8 | c.b);
    return int(colours.size());
}

int Plan(const std::string& assets, int part)
{
    const shots::World world = StaticWorld(assets, part);
    int lastStep = -1;
    std::vector<std::pair<int, Pose>> frames;
    ReplayTimeline([&](int present, const Pose& pose) {
        if (pose.part == part)
            frames.push_back({present, pose});
        return pose.part <= part;
    });
    for (size_t first = 0; first < frames.size();) {
        size_t last = first;
        while (last + 1 < frames.size() && frames[last + 1].second.step == frames[first].second.step)
            ++last;
        const auto& [present, pose] = frames[(first + last) / 2];
        int sky = 0, geometry = 0;
        for (int j = 0; j < kGridY; ++j)
            for (int i = 0; i < kGridX; ++i) {
                const Kind kind =
                    Classify(world, pose, (i + 0.5) * kWidth / kGridX, (j + 0.5) * kHeight / kGridY);
                sky += kind == Kind::Sky;
                geometry += kind == Kind::Geometry;
            }
        if (pose.step != lastStep)
            std::printf("part %d step %d: present %d, geometry %.2f, sky %.2f\n", part, pose.step, present,
                        double(geometry) / (kGridX * kGridY), double(sky) / (kGridX * kGridY));
        lastStep = pose.step;
        first = last + 1;
    }
    return 0;
}

int Check(const std::string& assets, const char* pngPath, int wantedPresent)
{
    Pose pose;
    bool found = false;
    ReplayTimeline([&](int present, const Pose& p) {
        if (present != wantedPresent)
            return true;
        pose = p;
        found = true;
        return false;
    });
    if (!found) {
        std::printf("FAIL: present %d lies past the end of the demo\n", wantedPresent);
        return 1;
    }
    Image image;
    if (!ReadPng(pngPath, image) || image.width != kWidth || image.height != kHeight) {
        std::printf("FAIL: %s is not a %dx%d picture\n", pngPath, kWidth, kHeight);
        return 1;
    }

    const shots::World world = StaticWorld(assets, pose.part);
    const double sceneLength = SceneLength(assets);
    struct Sample {
        Rgb shown;
        V3 sky;
        bool sunward = false;
    };
    std::vector<Rgb> all;
    std::vector<Sample> sky, geometry;
    for (int j = 0; j < kGridY; ++j)
        for (int i = 0; i < kGridX; ++i) {
            const double px = (i + 0.5) * kWidth / kGridX, py = (j + 0.5) * kHeight / kGridY;
            const Rgb shown = image.At(int(px), int(py));
            all.push_back(shown);
            const Kind kind = Classify(world, pose, px, py);
            if (kind == Kind::Edge)
                continue;
            const V3 ray = PixelRay(pose, px, py);
            const Sample sample = {shown, SkyColorAlong(pose, ray, sceneLength),
                                   kind == Kind::Geometry && Sunward(world, pose, ray)};
            (kind == Kind::Sky ? sky : geometry).push_back(sample);
        }

    auto skyMatchesAt = [&sky](double exposure) {
        int matches = 0;
        for (const Sample& sample : sky)
            matches += LooksLike(sample.shown, Displayed(sample.sky, exposure));
        return matches;
    };
    double exposure = 0;
    int skyMatches = skyMatchesAt(0);
    for (int k = -kExposureRange; k <= kExposureRange; ++k) {
        const double candidate = std::exp2(double(k) / kExposureSteps);
        const int matches = skyMatchesAt(candidate);
        if (matches > skyMatches) {
            skyMatches = matches;
            exposure = candidate;
        }
    }

    std::vector<Rgb> skySamples, geometrySamples;
    int geometryUnlikeSky = 0, geometryLit = 0, sunward = 0, sunwardLit = 0;
    for (const Sample& sample : sky)
        skySamples.push_back(sample.shown);
    for (const Sample& sample : geometry) {
        const Rgb shown = sample.shown;
        geometrySamples.push_back(shown);
        geometryUnlikeSky += !LooksLike(shown, Displayed(sample.sky, exposure));
        const bool lit = std::max({shown.r, shown.g, shown.b}) >= kLitLevel;
        geometryLit += lit;
        sunward += sample.sunward;
        sunwardLit += sample.sunward && lit;
    }

    const double samples = double(kGridX * kGridY);
    const double skyShare = skySamples.size() / samples, geometryShare = geometrySamples.size() / samples;
    const double skyMatch = skySamples.empty() ? 0 : double(skyMatches) / skySamples.size();
    const double unlike = geometrySamples.empty() ? 0 : double(geometryUnlikeSky) / geometrySamples.size();
    const double lit = geometrySamples.empty() ? 0 : double(geometryLit) / geometrySamples.size();
    const double sunwardShare = sunward / samples;
    const double sunwardLitShare = sunward == 0 ? 0 : double(sunwardLit) / sunward;
    const int colours = CountColours(all), geometryColours = CountColours(geometrySamples);
    std::printf("present %d (part %d step %d): %d colours; sky %.2f of the frame, %.2f of it shows the sky "
                "(%s exposure %.4f); geometry %.2f of the frame, %.2f of it unlike the sky, %.2f lit, %d colours; "
                "sunward %.2f of the frame, %.2f of it lit\n",
                wantedPresent, pose.part, pose.step, colours, skyShare, skyMatch,
                exposure > 0 ? "tone-mapped at" : "no tone map,", exposure, geometryShare, unlike, lit,
                geometryColours, sunwardShare, sunwardLitShare);

    std::vector<std::string> faults;
    if (colours < kMinColours)
        faults.push_back("too few colours");
    if (skyShare < kMinShare || geometryShare < kMinShare || sunwardShare < kMinSunwardShare)
        faults.push_back("the frame is not one that shows the sky and sunlit geometry: choose another");
    if (skyMatch < kMinSkyMatch)
        faults.push_back("the sky does not show where no geometry is");
    if (unlike < kMinGeometryUnlikeSky)
        faults.push_back("the geometry does not show where the scene has it");
    if (sunwardLitShare < kMinSunwardLit || geometryColours < kMinGeometryColours)
        faults.push_back("the geometry is not lit");
    for (const std::string& fault : faults)
        std::printf("FAIL: %s\n", fault.c_str());
    return faults.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[2]) == "--plan")
        return Plan(argv[1], std::atoi(argv[3]));
    if (argc == 4)
        return Check(argv[1], argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s ASSETS PNG PRESENT | ASSETS --plan PART\n", argv[0]);
    return 2;
}
