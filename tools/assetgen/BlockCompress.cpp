/*
 * Compresses RGBA8 images into BC1 and BC3 blocks. EncodeImage cuts the image into 4x4 blocks,
 * clamping reads at the right and bottom edges, and hands each 64-byte block to a block encoder.
 * The colour encoder places two endpoints along the block's principal colour axis, packs them to
 * 5:6:5 and gives each texel the nearest of four palette colours. The BC3 encoder first writes an
 * eight-step alpha block from the block's lowest and highest alpha, then the colour block. All
 * multi-byte values are written low byte first.
 */
#include "BlockCompress.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace assetgen {

namespace {

// Rounds each 0..255 channel to 5, 6 and 5 bits and clamps, because principal-axis endpoints can
// fall outside 0..255; red 200 gives lround(24.3) = 24.
uint16_t Pack565(const float c[3]) {
    int r = std::clamp(int(std::lround(c[0] * 31.0f / 255.0f)), 0, 31);
    int g = std::clamp(int(std::lround(c[1] * 63.0f / 255.0f)), 0, 63);
    int b = std::clamp(int(std::lround(c[2] * 31.0f / 255.0f)), 0, 31);
    return uint16_t((r << 11) | (g << 5) | b);
}

// Copies the top bits into the freed low bits so 31 and 63 come back as 255; red 24 becomes 192 |
// 6 = 198.
void Unpack565(uint16_t v, int out[3]) {
    int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// Endpoints along the block's principal colour axis.
void FindEndpoints(const uint8_t texels[64], float lo[3], float hi[3]) {
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) mean[c] += texels[i * 4 + c] / 16.0f;
    // Symmetric covariance kept as its upper triangle: xx, xy, xz, yy, yz, zz.
    float cov[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        float d[3];
        for (int c = 0; c < 3; ++c) d[c] = texels[i * 4 + c] - mean[c];
        cov[0] += d[0] * d[0]; cov[1] += d[0] * d[1]; cov[2] += d[0] * d[2];
        cov[3] += d[1] * d[1]; cov[4] += d[1] * d[2]; cov[5] += d[2] * d[2];
    }
    float axis[3] = {1, 1, 1};
    // Eight rounds of power iteration from (1, 1, 1) head toward the dominant direction; a flat
    // block has zero covariance, so len is 0, the loop stops, tMin and tMax both end at 0 and both
    // endpoints equal the mean.
    for (int iter = 0; iter < 8; ++iter) {
        float n[3] = {cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2],
                      cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2],
                      cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2]};
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len < 1e-6f) break;
        for (int c = 0; c < 3; ++c) axis[c] = n[c] / len;
    }
    // The endpoints are the extreme projections, so every texel lies between them along the axis.
    float tMin = 1e30f, tMax = -1e30f;
    for (int i = 0; i < 16; ++i) {
        float t = 0;
        for (int c = 0; c < 3; ++c) t += (texels[i * 4 + c] - mean[c]) * axis[c];
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    for (int c = 0; c < 3; ++c) {
        lo[c] = mean[c] + axis[c] * tMin;
        hi[c] = mean[c] + axis[c] * tMax;
    }
}

// Four-colour block: c0 > c1 as a 16-bit value selects the four-colour palette
// in BC1, and BC3 always decodes four colours.
void EncodeColorBlock(const uint8_t texels[64], uint8_t out[8]) {
    float lo[3], hi[3];
    FindEndpoints(texels, lo, hi);
    uint16_t c0 = Pack565(hi), c1 = Pack565(lo);
    // Keeps c0 >= c1, which the four-colour palette needs.
    if (c0 < c1) std::swap(c0, c1);
    uint32_t indices = 0;
    // If both endpoints pack to the same value, every index stays 0 and the whole block decodes to
    // c0.
    if (c0 != c1) {
        int p[4][3];
        Unpack565(c0, p[0]);
        Unpack565(c1, p[1]);
        for (int c = 0; c < 3; ++c) {
            // Entries 2 and 3 are integer thirds between the unpacked endpoints, as the decoder
            // rebuilds them.
            p[2][c] = (2 * p[0][c] + p[1][c]) / 3;
            p[3][c] = (p[0][c] + 2 * p[1][c]) / 3;
        }
        for (int i = 0; i < 16; ++i) {
            int best = 0, bestErr = 1 << 30;
            for (int k = 0; k < 4; ++k) {
                int err = 0;
                for (int c = 0; c < 3; ++c) {
                    int d = texels[i * 4 + c] - p[k][c];
                    err += d * d;
                }
                if (err < bestErr) { bestErr = err; best = k; }
            }
            // Two bits per texel, texel 0 in the lowest bits.
            indices |= uint32_t(best) << (2 * i);
        }
    }
    out[0] = uint8_t(c0); out[1] = uint8_t(c0 >> 8);
    out[2] = uint8_t(c1); out[3] = uint8_t(c1 >> 8);
    for (int b = 0; b < 4; ++b) out[4 + b] = uint8_t(indices >> (8 * b));
}

// Eight-value alpha block (a0 > a1); a flat block keeps every index 0.
void EncodeAlphaBlock(const uint8_t texels[64], uint8_t out[8]) {
    // Starts inverted so the first texel sets both ends.
    int a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
        a0 = std::max(a0, int(texels[i * 4 + 3]));
        a1 = std::min(a1, int(texels[i * 4 + 3]));
    }
    out[0] = uint8_t(a0);
    out[1] = uint8_t(a1);
    uint64_t bits = 0;
    if (a0 > a1) {
        int pal[8] = {a0, a1};
        // Entries 2 to 7 step from a0 toward a1 in sevenths; with 255 and 0 they are 218, 182,
        // 145, 109, 72 and 36.
        for (int k = 1; k < 7; ++k) pal[k + 1] = ((7 - k) * a0 + k * a1) / 7;
        for (int i = 0; i < 16; ++i) {
            int a = texels[i * 4 + 3], best = 0, bestErr = 1 << 30;
            for (int k = 0; k < 8; ++k) {
                int err = std::abs(a - pal[k]);
                if (err < bestErr) { bestErr = err; best = k; }
            }
            // Three bits per texel, so 16 texels fill the 6 bytes after the two endpoints.
            bits |= uint64_t(best) << (3 * i);
        }
    }
    for (int b = 0; b < 6; ++b) out[2 + b] = uint8_t(bits >> (8 * b));
}

template <typename Encode>
std::vector<uint8_t> EncodeImage(const Image& image, int blockBytes, Encode encode) {
    // Block counts round up: width 5 gives 2 block columns, and a 1-wide image still gets 1.
    int bx = std::max(1, (image.width + 3) / 4), by = std::max(1, (image.height + 3) / 4);
    std::vector<uint8_t> out(size_t(bx) * by * blockBytes);
    uint8_t texels[64];
    for (int y = 0; y < by; ++y)
        for (int x = 0; x < bx; ++x) {
            for (int i = 0; i < 16; ++i) {
                // Positions past the image repeat its last column or row, so a 5-wide image's
                // second block column reuses column 4 for x = 5, 6 and 7.
                int sx = std::min(image.width - 1, x * 4 + i % 4), sy = std::min(image.height - 1, y * 4 + i / 4);
                std::memcpy(&texels[i * 4], image.At(sx, sy), 4);
            }
            encode(texels, &out[(size_t(y) * bx + x) * blockBytes]);
        }
    return out;
}

} // namespace

void EncodeBc1Block(const uint8_t texels[64], uint8_t out[8]) { EncodeColorBlock(texels, out); }

void EncodeBc3Block(const uint8_t texels[64], uint8_t out[16]) {
    // A BC3 block holds its alpha half in the first 8 bytes and the BC1-style colour half in the
    // last 8.
    EncodeAlphaBlock(texels, out);
    EncodeColorBlock(texels, out + 8);
}

std::vector<uint8_t> EncodeBc1(const Image& image) { return EncodeImage(image, kBc1BlockBytes, EncodeBc1Block); }
std::vector<uint8_t> EncodeBc3(const Image& image) { return EncodeImage(image, kBc3BlockBytes, EncodeBc3Block); }

} // namespace assetgen
