/*
 * Checks a TGA header held in memory and expands its 24- or 32-bit pixels into R8G8B8A8 bytes.
 * PixelOffset skips the header, the image ID and any colour map to find where the pixel data
 * starts.
 */
#include "engine/resources/TgaReader.h"

#include <d3d12.h>

namespace Tga {
namespace {

constexpr size_t kIdLengthOffset = 0;
constexpr size_t kColorMapTypeOffset = 1;
constexpr size_t kImageTypeOffset = 2;
constexpr size_t kColorMapLengthOffset = 5;
constexpr size_t kColorMapEntryBitsOffset = 7;
constexpr size_t kWidthOffset = 12;
constexpr size_t kHeightOffset = 14;
constexpr size_t kBitsPerPixelOffset = 16;

// A texture cannot be wider or taller than this.
constexpr uint32_t kLargestDimension = D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION;

// Little-endian 16-bit value.
uint16_t ReadU16(const uint8_t* data, size_t offset) { return uint16_t(data[offset] | data[offset + 1] << 8); }

// Where the pixels start: after the header, the image ID and any colour map
// (a true-colour file may carry one that its pixels do not use).
uint64_t PixelOffset(const uint8_t* data)
{
    uint64_t offset = kHeaderSize + data[kIdLengthOffset];
    if (data[kColorMapTypeOffset] != 0) {
        // Entry bits are rounded up to whole bytes: 256 entries of 24 bits skip 256 × 3 = 768
        // bytes.
        const uint64_t entryBytes = (uint64_t(data[kColorMapEntryBitsOffset]) + 7) / 8;
        offset += ReadU16(data, kColorMapLengthOffset) * entryBytes;
    }
    return offset;
}

} // namespace

bool Read(const uint8_t* data, size_t size, Image& image)
{
    // At least a full header makes every fixed-offset read below in bounds.
    if (data == nullptr || size < kHeaderSize)
        return false;
    if (data[kImageTypeOffset] != kImageTypeTrueColor)
        return false;
    const uint32_t width = ReadU16(data, kWidthOffset);
    const uint32_t height = ReadU16(data, kHeightOffset);
    const uint32_t bytesPerPixel = data[kBitsPerPixelOffset] / 8u;
    // Accepts only 24 bits (3 bytes) or 32 bits (4 bytes); 15 or 16 bits are refused.
    if (data[kBitsPerPixelOffset] % 8 != 0 || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return false;
    if (width == 0 || height == 0 || width > kLargestDimension || height > kLargestDimension)
        return false;

    const uint64_t pixelCount = uint64_t(width) * height;
    const uint64_t offset = PixelOffset(data);
    // Comparing against size − offset only after offset ≤ size avoids wrapping. For example, a 2 ×
    // 2 24-bit image at offset 18 needs size ≥ 18 + 12 = 30.
    if (offset > size || pixelCount * bytesPerPixel > size - offset)
        return false;

    image.width = width;
    image.height = height;
    image.pixels.resize(pixelCount * 4);
    const uint8_t* source = data + offset;
    uint8_t* dest = image.pixels.data();
    for (uint64_t i = 0; i < pixelCount; ++i, source += bytesPerPixel, dest += 4) {
        // The file stores blue, green, red and then alpha, so the first and third bytes swap;
        // 24-bit pixels get an opaque alpha of 255.
        dest[0] = source[2];
        dest[1] = source[1];
        dest[2] = source[0];
        dest[3] = bytesPerPixel == 4 ? source[3] : 255;
    }
    return true;
}

} // namespace Tga
