/*
 * Builds and fills RGBA8 images, their mip chains, tiling and 3-D value noise, and normal maps.
 * Set turns 0..1 colour into clamped, rounded bytes. BuildMipChain box-filters each level from the
 * one before it; for sRGB colour it averages in linear light, using a 256-entry lookup table,
 * while alpha is always averaged as stored. The noise hashes integer lattice points to 0..1 and
 * blends them with a smoothstep fade. The fbm forms add octaves at halving amplitude and divide by
 * the amplitude sum, so the result stays in 0..1.
 */
#include "Image.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

// Clamps, then rounds to nearest: 0.5 gives 127.5, which lround makes 128.
uint8_t ToByte(float v) { return uint8_t(std::lround(Clamp01(v) * 255.0f)); }

uint32_t Hash(int x, int y, int z, uint32_t seed) {
    uint32_t h = seed * 0x9e3779b9u;
    h ^= uint32_t(x) * 0x85ebca6bu;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xc2b2ae35u;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(z) * 0x27d4eb2fu;
    h ^= h >> 15; h *= 0x2c1b3c6du; h ^= h >> 12; h *= 0x297a2d39u; h ^= h >> 15;
    return h;
}

// Keeps the hash's top 24 bits and scales by 2^-24. Any 24-bit integer is exact in a float, so the
// result lies in [0,1) and never rounds up to 1.
float Lattice(int x, int y, int z, uint32_t seed) { return (Hash(x, y, z, seed) >> 8) * (1.0f / 16777216.0f); }

// Has zero slope at t = 0 and t = 1, so blends in neighbouring cells meet without a kink;
// Fade(0.5) = 0.5.
float Fade(float t) { return t * t * (3 - 2 * t); }

// A true modulo for negative i, where C++ % truncates: Wrap(-1, 4) = ((-1) + 4) % 4 = 3.
int Wrap(int i, int period) { return ((i % period) + period) % period; }

} // namespace

// x and y must lie inside the image; At does no range check.
void Image::Set(int x, int y, Vec3 rgb, float a) {
    uint8_t* p = At(x, y);
    p[0] = ToByte(rgb.x);
    p[1] = ToByte(rgb.y);
    p[2] = ToByte(rgb.z);
    p[3] = ToByte(a);
}

// These are the piecewise sRGB transfer curves, each the inverse of the other.
float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float LinearToSrgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

// Counts halvings of the larger side down to 1. For 300x40: 300, 150, 75, 37, 18, 9, 4, 2 gives 8
// steps, so 9 levels.
int FullMipCount(int width, int height) {
    int levels = 1;
    for (int s = std::max(width, height); s > 1; s >>= 1) ++levels;
    return levels;
}

std::vector<Image> BuildMipChain(const Image& base, ColorSpace space, int levels) {
    // Zero or a negative count asks for the full chain.
    if (levels <= 0) levels = FullMipCount(base.width, base.height);
    // Converting each byte value once turns the per-texel pow into a table lookup.
    float toLinear[256];
    for (int i = 0; i < 256; ++i)
        toLinear[i] = space == ColorSpace::Srgb ? SrgbToLinear(i / 255.0f) : i / 255.0f;

    std::vector<Image> chain{base};
    while (int(chain.size()) < levels) {
        const Image& src = chain.back();
        Image dst(std::max(1, src.width / 2), std::max(1, src.height / 2));
        for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.width; ++x) {
                float sum[4] = {0, 0, 0, 0};
                int count = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // Clamping keeps 1-wide or 1-high sources in range. For a 1x4 source, both
                        // dx samples read column 0, so count is always 4.
                        int sx = std::min(src.width - 1, x * 2 + dx), sy = std::min(src.height - 1, y * 2 + dy);
                        const uint8_t* p = src.At(sx, sy);
                        for (int c = 0; c < 3; ++c) sum[c] += toLinear[p[c]];
                        sum[3] += p[3] / 255.0f;
                        ++count;
                    }
                uint8_t* d = dst.At(x, y);
                for (int c = 0; c < 3; ++c) {
                    float v = sum[c] / count;
                    // Averaging happens before converting back. sRGB bytes 0 and 255 average to
                    // linear 0.5, which becomes about 0.735, byte 188, not 128.
                    d[c] = ToByte(space == ColorSpace::Srgb ? LinearToSrgb(v) : v);
                }
                d[3] = ToByte(sum[3] / count);
            }
        // This may reallocate and invalidate src, which is not read after this point.
        chain.push_back(std::move(dst));
    }
    return chain;
}

// Lattice indices wrap at period, so the cell past the right edge reuses cell 0. With period 4 and
// u = 0.9, fx = 3.6 blends lattice columns 3 and 0, meeting u = 0 seamlessly.
float TileNoise(float u, float v, int period, uint32_t seed) {
    float fx = u * period, fy = v * period;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float tx = Fade(fx - x0), ty = Fade(fy - y0);
    auto at = [&](int x, int y) { return Lattice(Wrap(x, period), Wrap(y, period), 0, seed); };
    float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return a + (b - a) * ty;
}

// Each octave doubles the period with period << i, so every octave still tiles over [0,1). octaves
// must be at least 1; with 0, sum and norm both stay 0 and the result is 0/0.
float TileFbm(float u, float v, int period, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * TileNoise(u, v, period << i, seed + uint32_t(i) * 101u);
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Trilinearly blends the eight corner values of the unit cell around p, with no wrapping.
float Noise3(Vec3 p, uint32_t seed) {
    int x0 = int(std::floor(p.x)), y0 = int(std::floor(p.y)), z0 = int(std::floor(p.z));
    float tx = Fade(p.x - x0), ty = Fade(p.y - y0), tz = Fade(p.z - z0);
    float c[2][2][2];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) c[k][j][i] = Lattice(x0 + i, y0 + j, z0 + k, seed);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float z0v = lerp(lerp(c[0][0][0], c[0][0][1], tx), lerp(c[0][1][0], c[0][1][1], tx), ty);
    float z1v = lerp(lerp(c[1][0][0], c[1][0][1], tx), lerp(c[1][1][0], c[1][1][1], tx), ty);
    return lerp(z0v, z1v, tz);
}

// Frequency grows by 2.03 per octave and each octave gets its own seed offset.
float Fbm3(Vec3 p, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise3(p, seed + uint32_t(i) * 131u);
        norm += amp;
        amp *= 0.5f;
        p = p * 2.03f;
    }
    return sum / norm;
}

// height holds width*h row-major values. Central differences wrap across the edges, so the map
// tiles like its input. Flat height gives normal (0,0,1), stored as bytes 128, 128, 255.
Image NormalMapFromHeight(const std::vector<float>& height, int width, int h, float strength) {
    Image out(width, h);
    auto at = [&](int x, int y) { return height[size_t(Wrap(y, h)) * width + Wrap(x, width)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < width; ++x) {
            float dx = (at(x + 1, y) - at(x - 1, y)) * strength;
            float dy = (at(x, y + 1) - at(x, y - 1)) * strength;
            Vec3 n = Normalize({-dx, -dy, 1.0f});
            out.Set(x, y, n * 0.5f + Vec3{0.5f, 0.5f, 0.5f});
        }
    return out;
}

} // namespace assetgen
