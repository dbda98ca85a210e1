// Uncompressed true-colour TGA files (24 or 32 bits a pixel) held in memory,
// turned into R8G8B8A8 pixels. Rows are taken in file order: the first row of
// the file is the top row of the image, whatever the origin bit says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tga {

constexpr size_t kHeaderSize = 18;
constexpr uint8_t kImageTypeTrueColor = 2;

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // width × height × 4 bytes, R, G, B, A
};

// False for anything but an uncompressed true-colour image of 24 or 32 bits
// whose pixels all lie inside the data, or whose size no texture can take.
bool Read(const uint8_t* data, size_t size, Image& image);

} // namespace Tga
