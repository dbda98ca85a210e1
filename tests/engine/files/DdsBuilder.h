// Builds DDS files in memory for the reader's tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/resources/DDSTextureLoader.h"

namespace dds {

// Packs four characters into one little-endian code, the first character in the low byte. The
// parameter is a reference to a five-element array, so only four-letter string literals bind to
// it, with the terminator as the fifth element.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// Pixel-format flags: a four-character code, RGB masks, luminance and alpha. The format-mapping
// test combines them to check which flag the reader looks at first.
constexpr uint32_t kFlagFourCC = 0x4, kFlagRgb = 0x40, kFlagLuminance = 0x20000, kFlagAlpha = 0x2;
constexpr uint32_t kHeaderHeight = 0x2, kHeaderVolume = 0x800000;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2AllFaces = 0xFE00;

// The pixel-format size is 32 and only the code is set. The bit count and all four masks stay
// zero, so the reader has to go by the code alone.
inline DdsPixelFormat CodeFormat(uint32_t code) { return {32, kFlagFourCC, code, 0, 0, 0, 0, 0}; }
inline DdsPixelFormat MaskFormat(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return {32, flags, 0, bits, r, g, b, a};
}
// R is in the lowest byte and A in the highest, matching the first entry of the format-mapping
// table.
inline DdsPixelFormat Rgba8() { return MaskFormat(kFlagRgb, 32, 0xff, 0xff00, 0xff0000, 0xff000000); }

struct File {
    DdsHeader header = {};
    DdsHeaderDxt10 dx10 = {};
    bool hasDx10 = false;
    std::vector<uint8_t> pixels;

    // The file bytes: magic, header, extension when present, pixel data.
    std::vector<uint8_t> Bytes() const
    {
        // The magic, the header and the optional extension are copied in raw, in their in-memory
        // layout. The pixel bytes are appended after them.
        std::vector<uint8_t> out(4 + sizeof(header) + (hasDx10 ? sizeof(dx10) : 0));
        std::memcpy(out.data(), "DDS ", 4);
        std::memcpy(out.data() + 4, &header, sizeof(header));
        if (hasDx10)
            std::memcpy(out.data() + 4 + sizeof(header), &dx10, sizeof(dx10));
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

inline File Legacy(uint32_t width, uint32_t height, uint32_t mips, DdsPixelFormat format, size_t pixelBytes)
{
    File file;
    file.header.size = sizeof(DdsHeader);
    file.header.flags = 0x1 | kHeaderHeight | 0x4 | 0x1000;
    file.header.width = width;
    file.header.height = height;
    file.header.mipMapCount = mips;
    file.header.ddspf = format;
    file.pixels.resize(pixelBytes);
    // Byte i is i·7 + 3 truncated to 8 bits, giving 3, 10, 17, … Neighbouring bytes always differ,
    // and since 7 is odd the pattern only repeats every 256 bytes.
    for (size_t i = 0; i < pixelBytes; ++i)
        file.pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    return file;
}

inline File Dx10(uint32_t dimension, uint32_t width, uint32_t height, uint32_t mips, DXGI_FORMAT format,
                 uint32_t arraySize, size_t pixelBytes)
{
    // The legacy header carries the "DX10" code. The extension holds the format, the dimension, a
    // misc flag of 0, the array size and a second misc field of 0, which tests overwrite when they
    // need it.
    File file = Legacy(width, height, mips, CodeFormat(FourCC("DX10")), pixelBytes);
    file.hasDx10 = true;
    file.dx10 = {static_cast<uint32_t>(format), dimension, 0, arraySize, 0};
    return file;
}

} // namespace dds
