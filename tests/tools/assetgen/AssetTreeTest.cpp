/*
 * Reads the generated asset tree for the tests and decodes texture files apart from the engine's
 * own texture reader. ReadBytes loads a file and Inflate unpacks gzip or zlib data. ParseDds turns
 * a DDS header into a DdsInfo, and its dataOffset and dxgiFormat then feed LevelBytes and
 * DecodeLevel. DecodeLevel walks the level in 4x4 blocks and hands each block to the colour and
 * alpha block decoders. A bad header is reported with ADD_FAILURE against the running test.
 */
#include "AssetTreeTest.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

namespace assettest {

namespace {

// Widens the 5- and 6-bit fields to 8 bits by repeating their top bits in the low bits, so 31
// becomes 255 and 0 stays 0. For example, r = 16 gives 128 | 4 = 132.
void Expand565(uint16_t v, int out[3]) {
    int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// One 4x4 colour block into rgba (alpha written only in three-colour mode).
void DecodeColorBlock(const uint8_t* block, bool alwaysFourColors, uint8_t texels[64]) {
    // Endpoints are little-endian 16-bit values. The plain numeric test c0 > c1 picks the mode,
    // and the colour half of a BC3 block always uses four colours.
    uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    int p[4][4];
    Expand565(c0, p[0]);
    Expand565(c1, p[1]);
    p[0][3] = p[1][3] = p[2][3] = p[3][3] = 255;
    if (alwaysFourColors || c0 > c1) {
        for (int c = 0; c < 3; ++c) {
            // Rounded thirds between the two endpoints: with 255 and 0, index 2 is 170 and index 3
            // is 85.
            p[2][c] = (2 * p[0][c] + p[1][c] + 1) / 3;
            p[3][c] = (p[0][c] + 2 * p[1][c] + 1) / 3;
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            p[2][c] = (p[0][c] + p[1][c]) / 2;
            p[3][c] = 0;
        }
        // In three-colour mode index 3 is transparent black.
        p[3][3] = 0;
    }
    // Sixteen two-bit indices, with texel 0 in the lowest bits, running row by row from the top.
    uint32_t idx = Le32(block + 4);
    for (int i = 0; i < 16; ++i) {
        int k = (idx >> (2 * i)) & 3;
        for (int c = 0; c < 4; ++c) texels[i * 4 + c] = uint8_t(p[k][c]);
    }
}

// Writes alpha only, so it must run after DecodeColorBlock, which first sets alpha to 255. When a0
// > a1 the palette has six interpolated steps; 255 and 0 give (6*255+3)/7 = 219 at index 2.
// Otherwise it has four steps plus a fixed 0 and 255.
void DecodeAlphaBlock(const uint8_t* block, uint8_t texels[64]) {
    int a0 = block[0], a1 = block[1], pal[8] = {a0, a1};
    if (a0 > a1) {
        for (int k = 1; k < 7; ++k) pal[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        for (int k = 1; k < 5; ++k) pal[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
    uint64_t bits = 0;
    // Gathers the 48 bits that hold sixteen three-bit indices.
    for (int b = 0; b < 6; ++b) bits |= uint64_t(block[2 + b]) << (8 * b);
    for (int i = 0; i < 16; ++i) texels[i * 4 + 3] = uint8_t(pal[(bits >> (3 * i)) & 7]);
}

// Each format is accepted under both of its DXGI codes, but the legacy header path only ever
// produces the lower code.
bool IsBc1(uint32_t f) { return f == 71 || f == 72; }
bool IsBc3(uint32_t f) { return f == 77 || f == 78; }
bool IsRgba8(uint32_t f) { return f == 28 || f == 29; }

} // namespace

std::filesystem::path AssetDir() { return CORVADEL_ASSET_DIR; }

// A missing or unreadable file reads as an empty vector.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& compressed) {
    std::vector<uint8_t> out;
    z_stream zs{};
    // Window bits of 47 let zlib detect either a gzip or a zlib header. If initialisation fails
    // the result is empty.
    if (inflateInit2(&zs, 47) != Z_OK) return {};
    zs.next_in = const_cast<Bytef*>(compressed.data());
    zs.avail_in = uInt(compressed.size());
    // The 64 KiB buffer is drained into out on each pass, and the loop goes on while inflate keeps
    // returning Z_OK.
    uint8_t chunk[65536];
    int rc = Z_OK;
    while (true) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
        if (rc == Z_STREAM_END && zs.avail_in > 0) { inflateReset(&zs); continue; } // next gzip member
        // Any other code ends the loop, including the Z_BUF_ERROR of a truncated stream. Only a
        // clean Z_STREAM_END returns the data.
        if (rc != Z_OK) break;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool ParseDds(const std::vector<uint8_t>& f, DdsInfo& info) {
    // 128 bytes covers the 4-byte magic plus the 124-byte header. The header size must be 124 and
    // the pixel-format size 32.
    if (f.size() < 128) { ADD_FAILURE() << "DDS shorter than its header"; return false; }
    if (Le32(&f[0]) != 0x20534444 || Le32(&f[4]) != 124 || Le32(&f[76]) != 32) {
        ADD_FAILURE() << "bad DDS magic or header sizes";
        return false;
    }
    info.height = Le32(&f[12]);
    info.width = Le32(&f[16]);
    // A mip count of 0 is read as one level.
    info.mips = std::max(1u, Le32(&f[28]));
    uint32_t pfFlags = Le32(&f[80]), fourCc = Le32(&f[84]);
    const uint32_t caps2 = Le32(&f[112]);
    // The extended header adds 20 bytes, so data starts at 148. Its flag 0x4 marks a six-face
    // cube.
    if ((pfFlags & 0x4) && fourCc == 0x30315844) { // "DX10"
        if (f.size() < 148) { ADD_FAILURE() << "DX10 header cut short"; return false; }
        info.dx10 = true;
        info.dataOffset = 148;
        info.dxgiFormat = Le32(&f[128]);
        EXPECT_EQ(Le32(&f[132]), 3u) << "resource dimension 2-D";
        EXPECT_EQ(Le32(&f[140]), 1u) << "array size";
        info.faces = (Le32(&f[136]) & 0x4) ? 6 : 1;
    } else {
        info.dataOffset = 128;
        if (pfFlags & 0x40) {
            // Uncompressed data is accepted only at 32 bits with the byte masks of RGBA order.
            // Anything else leaves format 0, which the check below rejects.
            bool rgba = Le32(&f[88]) == 32 && Le32(&f[92]) == 0xff && Le32(&f[96]) == 0xff00 &&
                        Le32(&f[100]) == 0xff0000 && Le32(&f[104]) == 0xff000000;
            info.dxgiFormat = rgba ? 28 : 0;
        } else if (pfFlags & 0x4) {
            info.dxgiFormat = fourCc == 0x31545844 ? 71 : fourCc == 0x35545844 ? 77 : 0; // DXT1, DXT5
        }
        if (caps2 & 0x200) {
            EXPECT_EQ(caps2 & 0xFE00, 0xFE00u) << "a legacy cube needs all six face bits";
            info.faces = 6;
        }
    }
    if (!IsBc1(info.dxgiFormat) && !IsBc3(info.dxgiFormat) && !IsRgba8(info.dxgiFormat)) {
        ADD_FAILURE() << "unexpected DXGI format " << info.dxgiFormat;
        return false;
    }
    return true;
}

size_t LevelBytes(uint32_t f, uint32_t w, uint32_t h) {
    // The block count rounds up and never drops below one. A 5x3 BC1 level is 2x1 blocks, so 16
    // bytes, and a 1x1 level still takes a whole block.
    size_t bx = std::max(1u, (w + 3) / 4), by = std::max(1u, (h + 3) / 4);
    if (IsBc1(f)) return bx * by * 8;
    if (IsBc3(f)) return bx * by * 16;
    return size_t(w) * h * 4;
}

// The caller must supply at least LevelBytes bytes at data; the length is not checked here.
std::vector<uint8_t> DecodeLevel(uint32_t f, const uint8_t* data, uint32_t w, uint32_t h) {
    std::vector<uint8_t> out(size_t(w) * h * 4);
    if (IsRgba8(f)) {
        std::copy(data, data + out.size(), out.begin());
        return out;
    }
    const size_t blockBytes = IsBc1(f) ? 8 : 16;
    const uint32_t bx = std::max(1u, (w + 3) / 4), by = std::max(1u, (h + 3) / 4);
    uint8_t texels[64];
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            const uint8_t* block = data + (size_t(y) * bx + x) * blockBytes;
            if (IsBc1(f)) {
                DecodeColorBlock(block, false, texels);
            } else {
                // A BC3 block holds its 8 alpha bytes first and the colour half after. The colour
                // half is decoded first because it also writes alpha.
                DecodeColorBlock(block + 8, true, texels);
                DecodeAlphaBlock(block, texels);
            }
            for (int i = 0; i < 16; ++i) {
                uint32_t tx = x * 4 + i % 4, ty = y * 4 + i / 4;
                // At a width or height that is not a multiple of 4, edge blocks overhang the
                // level, and texels outside it are dropped.
                if (tx < w && ty < h) std::copy(texels + i * 4, texels + i * 4 + 4, &out[(size_t(ty) * w + tx) * 4]);
            }
        }
    return out;
}

} // namespace assettest
