#include "SkyBox.h"

#include <cmath>

namespace assetgen {

namespace {

// The sun direction of the default lighting settings (inclination 0.75,
// orientation -0.5), so the disc and the shadows agree.
constexpr Vec3 kSunDirection{0.3358f, 0.9239f, -0.1835f};

} // namespace

Vec3 CubeTexelDirection(int face, int x, int y, int size) {
    float s = (x + 0.5f) / size * 2 - 1, t = (y + 0.5f) / size * 2 - 1;
    Vec3 d;
    switch (face) {
    case 0: d = {1, -t, -s}; break;
    case 1: d = {-1, -t, s}; break;
    case 2: d = {s, 1, t}; break;
    case 3: d = {s, -1, -t}; break;
    case 4: d = {s, -t, 1}; break;
    default: d = {-s, -t, -1}; break;
    }
    return Normalize(d);
}

Vec3 SkyColor(Vec3 d) {
    const Vec3 zenith{0.10f, 0.28f, 0.62f}, horizon{0.72f, 0.80f, 0.88f}, ground{0.30f, 0.27f, 0.24f};
    float e = d.y;
    Vec3 c = e >= 0 ? Lerp(horizon, zenith, std::pow(e, 0.5f)) : Lerp(horizon * 0.8f, ground, SmoothStep(0.0f, 0.25f, -e));
    // A warm haze band just above the horizon.
    float band = std::exp(-std::pow((e - 0.02f) / 0.035f, 2.0f));
    c = Lerp(c, Vec3{0.98f, 0.78f, 0.55f}, band * 0.7f);
    if (e > 0.01f) {
        // Clouds on a plane above the viewer, thinned towards the horizon.
        Vec3 p{d.x / (e + 0.15f) * 1.5f, 0, d.z / (e + 0.15f) * 1.5f};
        float n = Fbm3(p + Vec3{0, 3.7f, 0}, 5, 7);
        float cloud = SmoothStep(0.52f, 0.7f, n) * SmoothStep(0.01f, 0.2f, e);
        c = Lerp(c, Vec3{0.96f, 0.96f, 0.97f} * (0.85f + 0.15f * n), cloud * 0.85f);
    }
    float sun = Dot(d, Normalize(kSunDirection));
    c = c + Vec3{1.0f, 0.85f, 0.6f} * (0.35f * std::pow(Clamp01(sun), 64.0f));
    if (sun > 0.9996f) c = {1, 0.98f, 0.9f}; // the disc, about 3.2 degrees across
    return {Clamp01(c.x), Clamp01(c.y), Clamp01(c.z)};
}

DdsTexture BuildSkyTexture(int faceSize) {
    DdsTexture tex;
    tex.format = DdsFormat::Rgba8;
    tex.header = DdsHeader::Legacy;
    tex.cube = true;
    for (int face = 0; face < 6; ++face) {
        Image img(faceSize, faceSize);
        for (int y = 0; y < faceSize; ++y)
            for (int x = 0; x < faceSize; ++x) img.Set(x, y, SkyColor(CubeTexelDirection(face, x, y, faceSize)));
        tex.faces.push_back(BuildMipChain(img, ColorSpace::Srgb));
    }
    return tex;
}

} // namespace assetgen
