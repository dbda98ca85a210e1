// Builds TGA files in memory for the reader's tests.
#pragma once

#include <cstdint>
#include <vector>

namespace tga {

// Defaults describe an uncompressed true-colour 32-bit image with a top-left origin; a test
// changes single fields to build header and body combinations, including ones that disagree with
// each other.
struct File {
    uint8_t imageType = 2;
    uint8_t bitsPerPixel = 32;
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> id;
    uint8_t colorMapType = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntryBits = 0;
    uint8_t descriptor = 0x20; // top-left origin
    std::vector<uint8_t> pixels;

    std::vector<uint8_t> Bytes() const
    {
        // Bytes 3-4 and 8-11 of the 18-byte header stay zero, and each 16-bit field is written low
        // byte first.
        std::vector<uint8_t> out(18, 0);
        out[0] = uint8_t(id.size());
        out[1] = colorMapType;
        out[2] = imageType;
        out[5] = uint8_t(colorMapLength);
        out[6] = uint8_t(colorMapLength >> 8);
        out[7] = colorMapEntryBits;
        out[12] = uint8_t(width);
        out[13] = uint8_t(width >> 8);
        out[14] = uint8_t(height);
        out[15] = uint8_t(height >> 8);
        out[16] = bitsPerPixel;
        out[17] = descriptor;
        out.insert(out.end(), id.begin(), id.end());
        // Each colour map entry is rounded up to whole bytes, so 3 entries of 15 bits add 6 filler
        // bytes between the ID and the pixels.
        out.insert(out.end(), size_t(colorMapLength) * ((colorMapEntryBits + 7) / 8), 0xEE);
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// Pixel bytes in file order, each pixel's bytes counting up from `first`.
inline File Image(uint16_t width, uint16_t height, uint8_t bitsPerPixel, uint8_t first = 10)
{
    File file;
    file.width = width;
    file.height = height;
    file.bitsPerPixel = bitsPerPixel;
    // The pixel buffer holds whole bytes per pixel, and its size follows the width, height and
    // depth given here.
    file.pixels.resize(size_t(width) * height * (bitsPerPixel / 8));
    for (size_t i = 0; i < file.pixels.size(); ++i)
        file.pixels[i] = uint8_t(first + 10 * i);
    return file;
}

} // namespace tga
