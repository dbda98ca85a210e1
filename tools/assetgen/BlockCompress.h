#pragma once
// BC1 and BC3 block encoders: principal-axis endpoints, nearest-palette
// indices. Quality is modest but stable, and encoding is fast.
#include <cstdint>
#include <vector>

#include "Image.h"

namespace assetgen {

constexpr int kBc1BlockBytes = 8;
constexpr int kBc3BlockBytes = 16;

// texels: 16 RGBA8 texels of one 4x4 block, row by row.
void EncodeBc1Block(const uint8_t texels[64], uint8_t out[8]);
void EncodeBc3Block(const uint8_t texels[64], uint8_t out[16]);

// Whole image, blocks row by row; partial edge blocks repeat the edge texels.
std::vector<uint8_t> EncodeBc1(const Image& image);
std::vector<uint8_t> EncodeBc3(const Image& image);

} // namespace assetgen
