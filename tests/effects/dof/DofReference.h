// A CPU model of depth of field, pass by pass, kept apart from its shaders: each pass takes the images its
// GPU counterpart reads (read back from the GPU where an earlier pass made
// them), so every pass is checked on its own inputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace dofref {

using V3 = std::array<double, 3>;
using V4 = std::array<double, 4>;

constexpr uint32_t kTileSize = 16;
constexpr double kMinCoC = 0.564189613; // 1 / sqrt(pi)
constexpr double kMaxCoC = 16.0;

// The settings as the GPU sees them (floats), the foreground range already
// divided by the far clip.
struct Settings {
    double focalCenter = double(0.1f);
    double focalRadius = double(0.1f);
    double foregroundRange = 0.0;
    double antiSparkle = 1.0;
    bool preFilter = true;
    bool medianFilter = true;
    bool medianAlpha = false;
    bool forceFastPath = false;
    bool forceSlowPath = false;
    int debugMode = 0;
    bool debugTiles = false;

    double MinDepth() const { return double(float(focalCenter) - float(focalRadius)); }
    double MaxDepth() const { return double(float(focalCenter) + float(focalRadius)); }
};

struct Size {
    uint32_t width = 0, height = 0;
};

template <typename T>
struct Image {
    Size size;
    std::vector<T> texels;

    Image() = default;
    explicit Image(Size s, T fill = T{}) : size(s), texels(size_t(s.width) * s.height, fill) {}
    T& at(uint32_t x, uint32_t y) { return texels[size_t(y) * size.width + x]; }
    const T& at(uint32_t x, uint32_t y) const { return texels[size_t(y) * size.width + x]; }
    // With the coordinates clamped to the image.
    const T& clamped(int x, int y) const;
};

using Tile = std::pair<uint32_t, uint32_t>;
using TileSet = std::set<Tile>;

// The circle of confusion in full-resolution pixels; a radius of 0 makes a
// focal plane: only its own depth is sharp.
double CoC(double depth, const Settings& s);

// Per tile: (largest CoC, nearest depth, farthest depth) of its pixels.
Image<V3> TileCoC(const Image<double>& depth, const Settings& s);

struct Classification {
    Image<V3> tiles; // (m, n, d)
    TileSet work, fast;
};
Classification Classify(const Image<V3>& tileCoC, const Settings& s);
TileSet Fixup(const Image<V3>& classified);

// Which form each queue takes in the prefilter and main passes.
struct Forms {
    bool workFast = false, fastFast = false;
};
Forms QueueForms(const Settings& s);

struct PreFiltered {
    Image<V3> presort; // (ring coordinate, sample weight, depth)
    Image<V3> color;
};
// Texels of the queued tiles only; the others stay 0.
PreFiltered PreFilter(const Image<double>& depth, const Image<V3>& color, const TileSet& work,
                      const TileSet& fast, const TileSet& fixup, const Settings& s);

struct Blurred {
    Image<V3> color;
    Image<double> alpha;
};
Blurred MainPass(const Image<V3>& prefiltered, const Image<V3>& presort, const Image<V3>& classified,
                 const TileSet& work, const TileSet& fast, const TileSet& fixup, const Settings& s);

// The colour combined into the full-resolution image (or the debug tiles).
Image<V3> Combine(const Image<V3>& sharp, const Image<double>& depth, const Blurred& blur,
                  const Image<V3>& classified, const TileSet& work, const TileSet& fast, const TileSet& fixup,
                  const Settings& s);

double Luminance(const V3& c);

// The texels of a half-resolution image that a tile covers.
template <typename F>
void ForEachHalfTexel(const TileSet& tiles, Size half, F&& f)
{
    for (const Tile& t : tiles)
        for (uint32_t y = t.second * 8; y < t.second * 8 + 8 && y < half.height; ++y)
            for (uint32_t x = t.first * 8; x < t.first * 8 + 8 && x < half.width; ++x)
                f(x, y);
}

template <typename T>
const T& Image<T>::clamped(int x, int y) const
{
    x = x < 0 ? 0 : (x >= int(size.width) ? int(size.width) - 1 : x);
    y = y < 0 ? 0 : (y >= int(size.height) ? int(size.height) - 1 : y);
    return at(uint32_t(x), uint32_t(y));
}

} // namespace dofref
