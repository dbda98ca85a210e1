/*
 * Turns a DdsTexture into DDS file bytes. It checks the face count and header choice, fills a zero
 * buffer holding the 124-byte header after the magic (plus the 20-byte DX10 extension when chosen)
 * at fixed byte offsets, then appends every face's mip chain level by level, each encoded as BC1,
 * BC3 or raw RGBA8. Header fields the code does not set stay zero.
 */
#include "DdsWriter.h"

#include <stdexcept>

#include "BlockCompress.h"

namespace assetgen {

namespace {

// Stores v low byte first into bytes that must already exist.
void Put32(std::vector<uint8_t>& out, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[offset + i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> EncodeLevel(const Image& level, DdsFormat format) {
    switch (format) {
    case DdsFormat::Bc1: return EncodeBc1(level);
    case DdsFormat::Bc3: return EncodeBc3(level);
    case DdsFormat::Rgba8: return level.rgba;
    }
    return {};
}

// For block formats this is the byte size of level 0, e.g. 64x64 BC3 gives 16 * 16 * 16 = 4096;
// for RGBA8 it is the row pitch, e.g. width 5 gives 20.
uint32_t LevelZeroPitchOrSize(const Image& top, DdsFormat format) {
    uint32_t bx = (top.width + 3) / 4, by = (top.height + 3) / 4;
    switch (format) {
    case DdsFormat::Bc1: return bx * by * 8;
    case DdsFormat::Bc3: return bx * by * 16;
    case DdsFormat::Rgba8: return uint32_t(top.width) * 4;
    }
    return 0;
}

} // namespace

uint32_t DxgiFormatOf(const DdsTexture& t) {
    switch (t.format) {
    case DdsFormat::Bc1: return t.srgbFormat ? dds::kDxgiBc1UnormSrgb : dds::kDxgiBc1Unorm;
    case DdsFormat::Bc3: return t.srgbFormat ? dds::kDxgiBc3UnormSrgb : dds::kDxgiBc3Unorm;
    case DdsFormat::Rgba8: return t.srgbFormat ? dds::kDxgiR8G8B8A8UnormSrgb : dds::kDxgiR8G8B8A8Unorm;
    }
    return 0;
}

std::vector<uint8_t> EncodeDds(const DdsTexture& t) {
    using namespace dds;
    // Zero faces, an empty chain, or a face count other than 6 for a cube or 1 otherwise are
    // rejected before any bytes are built.
    if (t.faces.empty() || t.faces[0].empty() || (t.cube && t.faces.size() != 6) || (!t.cube && t.faces.size() != 1))
        throw std::runtime_error("DDS texture needs one face, or six for a cube");
    if (t.header == DdsHeader::Legacy && t.srgbFormat)
        throw std::runtime_error("legacy DDS headers have no sRGB formats");
    const Image& top = t.faces[0][0];
    // Face 0's chain length sets the mip count; other faces are compared only in the data loop,
    // which throws on a mismatch.
    const uint32_t mips = uint32_t(t.faces[0].size());
    const bool dx10 = t.header == DdsHeader::Dx10;
    const bool compressed = t.format != DdsFormat::Rgba8;

    // Zero-filled, 128 bytes for a legacy header or 148 with the DX10 extension.
    std::vector<uint8_t> out(dx10 ? kDx10DataOffset : kLegacyDataOffset, 0);
    Put32(out, 0, kMagic);
    Put32(out, 4, kHeaderSize);
    uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | kFlagMipCount;
    flags |= compressed ? kFlagLinearSize : kFlagPitch;
    Put32(out, 8, flags);
    Put32(out, 12, uint32_t(top.height));
    Put32(out, 16, uint32_t(top.width));
    Put32(out, 20, LevelZeroPitchOrSize(top, t.format));
    Put32(out, 24, 1);
    Put32(out, 28, mips);
    Put32(out, 76, kPixelFormatSize);
    if (dx10) {
        Put32(out, 80, kPfFourCc);
        Put32(out, 84, FourCc('D', 'X', '1', '0'));
    } else if (compressed) {
        Put32(out, 80, kPfFourCc);
        Put32(out, 84, t.format == DdsFormat::Bc1 ? FourCc('D', 'X', 'T', '1') : FourCc('D', 'X', 'T', '5'));
    } else {
        // The masks put red in the lowest byte and alpha in the highest, so the RGBA8 pixel bytes
        // go out in the order they are stored.
        Put32(out, 80, kPfRgb | kPfAlphaPixels);
        Put32(out, 88, 32);
        Put32(out, 92, 0x000000ff);
        Put32(out, 96, 0x0000ff00);
        Put32(out, 100, 0x00ff0000);
        Put32(out, 104, 0xff000000);
    }
    uint32_t caps = kCapsTexture;
    // A single-level, non-cube texture carries only the texture cap bit.
    if (mips > 1) caps |= kCapsComplex | kCapsMipmap;
    if (t.cube) caps |= kCapsComplex;
    Put32(out, 108, caps);
    Put32(out, 112, t.cube ? kCaps2Cubemap | kCaps2AllFaces : 0);
    if (dx10) {
        // The DX10 extension starts at byte 128: format number, dimension, misc flags, array size,
        // alpha mode.
        Put32(out, 128, DxgiFormatOf(t));
        Put32(out, 132, kDimensionTexture2D);
        Put32(out, 136, t.cube ? kMiscTextureCube : 0);
        Put32(out, 140, 1); // cubes count as one element
        Put32(out, 144, t.alphaMode);
    }
    // Face-major order: all of +X's levels, then -X's, and so on.
    for (const auto& face : t.faces) {
        if (face.size() != mips) throw std::runtime_error("cube faces need equal mip chains");
        for (const Image& level : face) {
            std::vector<uint8_t> bytes = EncodeLevel(level, t.format);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}

} // namespace assetgen
