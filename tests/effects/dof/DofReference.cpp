/*
 * Builds a reference depth-of-field result on the CPU from a depth image and a colour image, in
 * passes meant to be called in order. TileCoC reduces depth to per-tile largest CoC and depth
 * range, Classify widens that over 3 x 3 tiles and queues tiles as work or fast, and Fixup finds
 * the untouched tiles bordering them. PreFilter downsamples colour to half resolution and records
 * per-texel ring reach, inverse area and depth. MainPass gathers rings of those texels into a
 * blurred colour and alpha, and Combine blends that back over the sharp image. The three tile sets
 * and the classified image are shared by every pass after Classify.
 */
#include "DofReference.h"

#include <algorithm>
#include <cmath>

#include "EffectImages.h"

namespace dofref {

namespace {

constexpr double kPi = 3.14159265358979;

double Saturate(double v) { return std::clamp(v, 0.0, 1.0); }

// Rounds through effecttest::HalfRound on a float, so reference values carry the same rounding as
// a half-float texture.
double Half(double v) { return double(effecttest::HalfRound(float(v))); }

// Rounds up, so an odd size keeps its last column: width 5 gives 3.
Size HalfSize(Size full) { return {(full.width + 1) / 2, (full.height + 1) / 2}; }

Tile TileOf(uint32_t x, uint32_t y, uint32_t tileSize) { return {x / tileSize, y / tileSize}; }

// Bilinear filtering at a point given in texels (texel centres at .5), the
// edges clamped.
template <typename T, typename Mix>
T Bilinear(const Image<T>& image, double u, double v, Mix mix)
{
    // Shifting by 0.5 puts texel centres on whole numbers: u = 1.5 gives x0 = 1 and fx = 0, which
    // returns texel 1 unblended.
    const double x = u - 0.5, y = v - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const T top = mix(image.clamped(x0, y0), image.clamped(x0 + 1, y0), fx);
    const T bottom = mix(image.clamped(x0, y0 + 1), image.clamped(x0 + 1, y0 + 1), fx);
    return mix(top, bottom, fy);
}

V3 MixV3(const V3& a, const V3& b, double t)
{
    return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
}

double MixScalar(double a, double b, double t) { return a + t * (b - a); }

// The weight of a sample at `depth` against one at `reference`: 1 within
// the foreground range, 0 beyond twice it.
double DepthWeight(double depth, double reference, const Settings& s)
{
    // With foregroundRange 0.1, a gap of 0.15 gives 0.15 / 0.1 - 1 = 0.5 and a weight of 0.5.
    return 1.0 - Saturate(std::fabs(reference - depth) / s.foregroundRange - 1.0);
}

// Signed, unlike DepthWeight: any depth nearer than `nearest` + foregroundRange weighs 1 and
// counts as foreground, including depths in front of `nearest`.
double ForegroundWeight(double depth, double nearest, const Settings& s)
{
    return 1.0 - Saturate((depth - nearest) / s.foregroundRange - 1.0);
}

// One half-resolution texel's (s colour, s) and depth before the 3 x 3 filter.
struct Downsampled {
    V4 value;
    double depth;
};

Downsampled Downsample(const Image<double>& depth, const Image<V3>& color, int hx, int hy, bool fast,
                       const Settings& s)
{
    double z[4];
    V3 c[4];
    double farthest = 0.0;
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the column and bit 1 the row of the 2 x 2 full-resolution block.
        const int x = 2 * hx + (i & 1), y = 2 * hy + (i >> 1);
        z[i] = std::clamp(depth.clamped(x, y), s.MinDepth(), s.MaxDepth());
        c[i] = color.clamped(x, y);
        farthest = std::max(farthest, z[i]);
    }
    V3 mean = {0.0, 0.0, 0.0};
    double total = 0.0;
    for (int i = 0; i < 4; ++i) {
        // In the full form a texel is weighted against the farthest of the four, so a texel within
        // foregroundRange of it counts fully and nearer ones fade out.
        const double w = fast ? 1.0 : DepthWeight(z[i], farthest, s);
        for (int k = 0; k < 3; ++k)
            mean[k] += w * c[i][k];
        total += w;
    }
    for (double& m : mean)
        m /= total;
    // Dividing by 1 + antiSparkle times luminance damps bright texels: antiSparkle 1 and luminance
    // 3 give 0.25. The factor is kept in the fourth channel so that a later division by it undoes
    // the scaling after neighbours are summed.
    const double sparkle = 1.0 / (1.0 + s.antiSparkle * Luminance(mean));
    return {{Half(sparkle * mean[0]), Half(sparkle * mean[1]), Half(sparkle * mean[2]), Half(sparkle)}, farthest};
}

enum class Form { kFull, kFast, kDebug };

// The form of each queued tile: a fast-queue tile takes the work queue's
// unless the fast one is allowed.
Form FormOf(bool fastQueue, const Settings& s)
{
    // A fast-queue tile takes the fast form when fastFast is set; any tile takes it when workFast
    // is set. Otherwise a non-zero debugMode selects kDebug.
    const Forms forms = QueueForms(s);
    if (fastQueue && forms.fastFast)
        return Form::kFast;
    if (forms.workFast)
        return Form::kFast;
    return s.debugMode != 0 ? Form::kDebug : Form::kFull;
}

// Three rings of offsets in half-resolution texels, at radii of about 3, 6 and 8, with 8, 16 and
// 24 taps.
const int kRing1[8][2] = {{-3, 0}, {3, 0}, {0, -3}, {0, 3}, {-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
const int kRing2[16][2] = {{-6, 0}, {6, 0}, {0, -6}, {0, 6}, {-4, -4}, {4, -4}, {-4, 4}, {4, 4},
                           {-5, -2}, {5, -2}, {-5, 2}, {5, 2}, {-2, -5}, {2, -5}, {-2, 5}, {2, 5}};
const int kRing3[24][2] = {{-8, 0}, {8, 0},  {0, -8}, {0, 8},  {-8, -2}, {8, -2}, {-8, 2}, {8, 2},
                           {-2, -8}, {2, -8}, {-2, 8}, {2, 8},  {-7, -4}, {7, -4}, {-7, 4}, {7, 4},
                           {-4, -7}, {4, -7}, {-4, 7}, {4, 7},  {-6, -6}, {6, -6}, {-6, 6}, {6, 6}};

struct Ring {
    const int (*offsets)[2];
    int count;
};
const Ring kRings[3] = {{kRing1, 8}, {kRing2, 16}, {kRing3, 24}};

// Ring k (1-based) is gathered when the tile's largest CoC exceeds it.
bool RingUsed(int k, double largestCoC)
{
    // A largest CoC of 8 gives an excess of 7, so rings 1 and 2 are gathered but not ring 3.
    const double excess = largestCoC - 1.0;
    return k == 1 || (k == 2 && excess > 5.0) || (k == 3 && excess > 10.0);
}

} // namespace

// Uses the Rec. 709 luminance weights for red, green and blue.
double Luminance(const V3& c) { return 0.212671 * c[0] + 0.715160 * c[1] + 0.072169 * c[2]; }

double CoC(double depth, const Settings& s)
{
    // With no focal radius, only a depth exactly at focalCenter is sharp and every other depth
    // gets kMaxCoC.
    if (s.focalRadius <= 0.0)
        return depth == s.focalCenter ? kMinCoC : kMaxCoC;
    // The CoC grows linearly with distance from focalCenter, reaches kMaxCoC at focalRadius and
    // never drops below kMinCoC. A depth half the radius away gets kMaxCoC / 2.
    return std::max(kMaxCoC * Saturate(std::fabs(depth - s.focalCenter) / s.focalRadius), kMinCoC);
}

Image<V3> TileCoC(const Image<double>& depth, const Settings& s)
{
    // The tile count rounds up, so a partial last tile still exists.
    const Size tiles = {(depth.size.width + kTileSize - 1) / kTileSize,
                        (depth.size.height + kTileSize - 1) / kTileSize};
    // Channels are largest CoC, nearest depth and farthest depth. Starting nearest at 1 and
    // farthest at 0 makes them exact only for depths in [0, 1].
    Image<V3> result(tiles, V3{0.0, 1.0, 0.0});
    for (uint32_t y = 0; y < depth.size.height; ++y)
        for (uint32_t x = 0; x < depth.size.width; ++x) {
            V3& t = result.at(x / kTileSize, y / kTileSize);
            const double z = depth.at(x, y);
            t[0] = std::max(t[0], CoC(z, s));
            t[1] = std::min(t[1], z);
            t[2] = std::max(t[2], z);
        }
    return result;
}

Classification Classify(const Image<V3>& tileCoC, const Settings& s)
{
    Classification result;
    result.tiles = Image<V3>(tileCoC.size);
    for (uint32_t ty = 0; ty < tileCoC.size.height; ++ty)
        for (uint32_t tx = 0; tx < tileCoC.size.width; ++tx) {
            // The maxima and minima span the 3 x 3 neighbourhood, with edges clamped, so a blur
            // spreading in from a neighbouring tile is covered.
            double m = 0.0, nearest = 1.0, farthest = 0.0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const V3& t = tileCoC.clamped(int(tx) + dx, int(ty) + dy);
                    m = std::max(m, t[0]);
                    nearest = std::min(nearest, t[1]);
                    farthest = std::max(farthest, t[2]);
                }
            nearest = std::clamp(nearest, s.MinDepth(), s.MaxDepth());
            farthest = std::clamp(farthest, s.MinDepth(), s.MaxDepth());
            // The CoC at the nearest depth sets how many ring taps a texel of this tile can see. k
            // = 11 gives q = 2 and samples = 1 + 8 + 16 + 0 = 25. The density is then 2 pi * 121 /
            // 25, and MainPass multiplies each tap's weight by it.
            const double k = CoC(nearest, s);
            const double q = 0.2 * (k - 1.0);
            const double samples = 1.0 + 8.0 * Saturate(q) + 16.0 * Saturate(q - 1.0) + 24.0 * std::max(q - 2.0, 0.0);
            result.tiles.at(tx, ty) = {m, nearest, 2.0 * kPi * k * k / samples};
            // Tiles whose whole neighbourhood has a CoC under 1 stay sharp and are queued nowhere.
            // A depth span over foregroundRange sends a tile to the work queue, and a flatter tile
            // goes to the fast queue.
            if (m < 1.0)
                continue;
            (farthest - nearest > s.foregroundRange ? result.work : result.fast).insert({tx, ty});
        }
    return result;
}

TileSet Fixup(const Image<V3>& classified)
{
    TileSet fixup;
    for (uint32_t ty = 0; ty < classified.size.height; ++ty)
        for (uint32_t tx = 0; tx < classified.size.width; ++tx) {
            // Only sharp tiles are fixup candidates. One is kept when any tile in its 3 x 3
            // neighbourhood was queued, so it borders blurred tiles.
            if (classified.at(tx, ty)[0] >= 1.0)
                continue;
            double m = 0.0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    m = std::max(m, classified.clamped(int(tx) + dx, int(ty) + dy)[0]);
            if (m >= 1.0)
                fixup.insert({tx, ty});
        }
    return fixup;
}

Forms QueueForms(const Settings& s)
{
    const bool debug = s.debugMode != 0;
    // Any non-zero debugMode turns off both fast flags, so debug output always takes the full or
    // debug form.
    return {s.forceFastPath && !debug, !s.forceSlowPath && !debug};
}

PreFiltered PreFilter(const Image<double>& depth, const Image<V3>& color, const TileSet& work,
                      const TileSet& fast, const TileSet& fixup, const Settings& s)
{
    const Size half = HalfSize(depth.size);
    PreFiltered result{Image<V3>(half), Image<V3>(half)};
    auto filter = [&](bool fastForm) {
        return [&, fastForm](uint32_t x, uint32_t y) {
            auto texel = [&](int dx, int dy) {
                const int hx = std::clamp(int(x) + dx, 0, int(half.width) - 1);
                const int hy = std::clamp(int(y) + dy, 0, int(half.height) - 1);
                return Downsample(depth, color, hx, hy, fastForm, s);
            };
            const Downsampled own = texel(0, 0);
            const double c = CoC(own.depth, s);
            // Stores ring reach 0.2 * (CoC - 1), clamped at 0, then inverse blur area 1 / (pi *
            // CoC^2), then depth. MainPass uses these to weight and gate its taps.
            result.presort.at(x, y) = {std::max(0.2 * (c - 1.0), 0.0), 1.0 / (kPi * c * c), own.depth};
            V4 value = own.value;
            // Only blurring texels are pre-filtered. Saturate(c - 1) fades the filter in between
            // CoC 1 and 2, and diagonal neighbours count 0.75.
            if (c >= 1.0 && s.preFilter) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx == 0 && dy == 0)
                            continue;
                        const Downsampled n = texel(dx, dy);
                        const double w = (fastForm ? 1.0 : DepthWeight(n.depth, own.depth, s)) *
                                         (dx != 0 && dy != 0 ? 0.75 : 1.0) * Saturate(c - 1.0);
                        for (int k = 0; k < 4; ++k)
                            value[k] += w * n.value[k];
                    }
            }
            // Dividing by the summed fourth channel normalises the weights and undoes the
            // anti-sparkle scaling of Downsample.
            result.color.at(x, y) = {value[0] / value[3], value[1] / value[3], value[2] / value[3]};
        };
    };
    // Work tiles run before fast tiles and fixup tiles, so a texel queued twice keeps the last
    // pass's value.
    ForEachHalfTexel(work, half, filter(FormOf(false, s) == Form::kFast));
    ForEachHalfTexel(fast, half, filter(FormOf(true, s) == Form::kFast));
    ForEachHalfTexel(fixup, half, [&](uint32_t x, uint32_t y) {
        result.presort.at(x, y) = {0.0, 1.0, depth.at(2 * x, 2 * y)};
        // Sampling at full-resolution point 2x + 1 gives fx = fy = 0.5, an even average of the 2 x
        // 2 block.
        result.color.at(x, y) = Bilinear(color, 2.0 * x + 1.0, 2.0 * y + 1.0, MixV3);
    });
    return result;
}

Blurred MainPass(const Image<V3>& prefiltered, const Image<V3>& presort, const Image<V3>& classified,
                 const TileSet& work, const TileSet& fast, const TileSet& fixup, const Settings& s)
{
    const Size half = prefiltered.size;
    Blurred result{Image<V3>(half), Image<double>(half)};
    auto blur = [&](Form form) {
        return [&, form](uint32_t x, uint32_t y) {
            // Each half-resolution texel reads its tile's largest CoC, nearest depth and density
            // from the classified image.
            const V3& tile = classified.at(x / 8, y / 8);
            const double largest = tile[0], nearest = tile[1], density = tile[2];
            if (form == Form::kFast) {
                const double q = largest - 1.0;
                // Ring weights ramp in as the CoC grows and are normalised by `total`, the centre
                // counting 1. Largest 9 gives q = 8 and w = {1, 0.6, 0.2}. Ring 3 is not gathered,
                // so total = 1 + 8 + 16 * 0.6 = 18.6.
                const double w[3] = {Saturate(0.2 * q), Saturate(0.2 * q - 1.0), Saturate(0.2 * q - 2.0)};
                V3 sum = prefiltered.at(x, y);
                for (double& v : sum)
                    v = Half(v);
                double total = 1.0;
                for (int k = 1; k <= 3; ++k) {
                    if (!RingUsed(k, largest))
                        continue;
                    for (int i = 0; i < kRings[k - 1].count; ++i) {
                        const int* o = kRings[k - 1].offsets[i];
                        const V3& c = prefiltered.clamped(int(x) + o[0], int(y) + o[1]);
                        for (int j = 0; j < 3; ++j)
                            sum[j] += w[k - 1] * Half(c[j]);
                    }
                    total += kRings[k - 1].count * w[k - 1];
                }
                result.color.at(x, y) = {sum[0] / total, sum[1] / total, sum[2] / total};
                result.alpha.at(x, y) = 1.0;
                return;
            }

            struct Sample {
                V4 value;
                double ring, foreground;
            };
            auto sample = [&](int dx, int dy) {
                const V3& c = prefiltered.clamped(int(x) + dx, int(y) + dy);
                const V3& p = presort.clamped(int(x) + dx, int(y) + dy);
                // Each tap is weighted by its own inverse blur area times the tile density and
                // premultiplied into colour, with the weight itself in the fourth channel.
                const double w = p[1] * density;
                return Sample{{Half(c[0] * w), Half(c[1] * w), Half(c[2] * w), Half(w)},
                              p[0], ForegroundWeight(p[2], nearest, s)};
            };
            const Sample centre = sample(0, 0);
            V4 background, foreground;
            for (int k = 0; k < 4; ++k) {
                // Using 1.01 rather than 1 keeps a little of a fully foreground centre in the
                // background sum.
                background[k] = (1.01 - centre.foreground) * centre.value[k];
                foreground[k] = centre.foreground * centre.value[k];
            }
            for (int k = 1; k <= 3; ++k) {
                if (!RingUsed(k, largest))
                    continue;
                for (int i = 0; i < kRings[k - 1].count; ++i) {
                    const int* o = kRings[k - 1].offsets[i];
                    const Sample n = sample(o[0], o[1]);
                    // A tap on ring k counts only as far as its own blur reaches past ring k - 1.
                    // Ring reach 1.4 on ring 2 gives coverage 0.4.
                    const double coverage = Saturate(n.ring - k + 1.0);
                    for (int j = 0; j < 4; ++j) {
                        background[j] += (1.0 - n.foreground) * coverage * n.value[j];
                        foreground[j] += n.foreground * coverage * n.value[j];
                    }
                }
            }
            V3 bg, fg, mixed;
            const double alpha = Saturate(foreground[3]);
            for (int j = 0; j < 3; ++j) {
                // The small constant keeps an empty layer from dividing by zero; its colour then
                // comes out near zero.
                bg[j] = background[j] / (background[3] + 0.00001);
                fg[j] = foreground[j] / (foreground[3] + 0.00001);
                mixed[j] = bg[j] + alpha * (fg[j] - bg[j]);
            }
            V3 out = mixed;
            // Non-debug alpha lies in [0.5, 1]. Debug modes 1 to 3 show foreground, background or
            // foreground alpha as grey, with alpha 1.
            double outAlpha = 0.5 + 0.5 * alpha;
            if (form == Form::kDebug && s.debugMode >= 1 && s.debugMode <= 3) {
                out = s.debugMode == 1 ? fg : s.debugMode == 2 ? bg : V3{alpha, alpha, alpha};
                outAlpha = 1.0;
            }
            result.color.at(x, y) = out;
            result.alpha.at(x, y) = outAlpha;
        };
    };
    ForEachHalfTexel(work, half, blur(FormOf(false, s)));
    ForEachHalfTexel(fast, half, blur(FormOf(true, s)));
    ForEachHalfTexel(fixup, half, [&](uint32_t x, uint32_t y) {
        result.color.at(x, y) = prefiltered.at(x, y);
        result.alpha.at(x, y) = 1.0;
    });
    return result;
}

Image<V3> Combine(const Image<V3>& sharp, const Image<double>& depth, const Blurred& blur,
                  const Image<V3>& classified, const TileSet& work, const TileSet& fast, const TileSet& fixup,
                  const Settings& s)
{
    Image<V3> result = sharp;
    for (uint32_t y = 0; y < sharp.size.height; ++y)
        for (uint32_t x = 0; x < sharp.size.width; ++x) {
            // Sharp pixels outside work and fast tiles, fixup tiles included, are left unchanged
            // unless debugTiles paints tiles red for work, green for fast and blue for fixup.
            const Tile tile = TileOf(x, y, kTileSize);
            const bool inWork = work.count(tile) != 0, inFast = fast.count(tile) != 0;
            if (s.debugTiles) {
                if (inWork)
                    result.at(x, y) = {1.0, 0.0, 0.0};
                else if (inFast)
                    result.at(x, y) = {0.0, 1.0, 0.0};
                else if (fixup.count(tile) != 0)
                    result.at(x, y) = {0.0, 0.0, 1.0};
                continue;
            }
            if (!inWork && !inFast)
                continue;
            const double z = depth.at(x, y);
            const double nearest = classified.at(tile.first, tile.second)[1];
            // The pixel's own blur fades in between CoC 1 and 2.5. `behind` is 1 once the pixel
            // lies more than twice foregroundRange beyond the tile's nearest depth.
            const double own = Saturate((CoC(z, s) - 1.0) * 0.666666687);
            const double behind = Saturate((z - nearest) / s.foregroundRange - 1.0);
            // The pixel's centre in half-resolution texels.
            const double u = (x + 0.5) / 2.0, v = (y + 0.5) / 2.0;
            const double alpha = Bilinear(blur.alpha, u, v, MixScalar);
            const V3 blurred = Bilinear(blur.color, u, v, MixV3);
            // Foreground blur covers the sharp pixel only where it lies behind, scaled by the
            // blurred alpha. With own 0.4, behind 1 and alpha 0.5, t = 0.4 + 0.5 * 0.6 = 0.7.
            const double t = own + behind * alpha * (1.0 - own);
            result.at(x, y) = MixV3(sharp.at(x, y), blurred, t);
        }
    return result;
}

} // namespace dofref
