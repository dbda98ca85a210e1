#pragma once
// RGBA8 images, their mip chains and the noise the painters share.
#include <cstdint>
#include <vector>

#include "MathTypes.h"

namespace assetgen {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // row-major, top row first, 4 bytes a texel

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}

    uint8_t* At(int x, int y) { return &rgba[(size_t(y) * width + x) * 4]; }
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
    // Colour components in 0..1, clamped and rounded.
    void Set(int x, int y, Vec3 rgb, float a = 1.0f);
};

// How a chain is filtered: colour maps average in linear light so that the
// small levels keep the brightness of the large one.
enum class ColorSpace { Srgb, Linear };

float SrgbToLinear(float c);
float LinearToSrgb(float c);

// Level 0 is the image itself; each level halves down to 1x1 or to `levels`.
std::vector<Image> BuildMipChain(const Image& base, ColorSpace space, int levels = 0);
int FullMipCount(int width, int height);

// Periodic value noise with `period` lattice cells per unit: sampling [0,1)
// tiles seamlessly.
float TileNoise(float u, float v, int period, uint32_t seed);
float TileFbm(float u, float v, int period, int octaves, uint32_t seed);
// Non-periodic 3-D value noise in 0..1.
float Noise3(Vec3 p, uint32_t seed);
float Fbm3(Vec3 p, int octaves, uint32_t seed);

// Tangent-space normal map from a height field in 0..1 that tiles: x along
// the image rows, y down the image (the way v grows, so it follows the
// bitangent the import derives from the texture coordinates), z out.
Image NormalMapFromHeight(const std::vector<float>& height, int width, int h, float strength);

} // namespace assetgen
