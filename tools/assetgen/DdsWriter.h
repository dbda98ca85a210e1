#pragma once
// DirectDraw Surface files: legacy pixel-format header or the DX10 extension,
// 2-D textures and cube maps with full or partial mip chains.
#include <cstdint>
#include <vector>

#include "Image.h"

namespace assetgen {

enum class DdsFormat { Bc1, Bc3, Rgba8 };
enum class DdsHeader { Legacy, Dx10 };

namespace dds {
constexpr uint32_t kMagic = 0x20534444; // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kLegacyDataOffset = 128;
constexpr uint32_t kDx10DataOffset = 148;

constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8;
constexpr uint32_t kFlagPixelFormat = 0x1000, kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfFourCc = 0x4, kPfRgb = 0x40;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipmap = 0x400000;
constexpr uint32_t kCaps2Cubemap = 0x200, kCaps2AllFaces = 0xFE00;
constexpr uint32_t kDimensionTexture2D = 3;
constexpr uint32_t kMiscTextureCube = 0x4;
constexpr uint32_t kAlphaModeStraight = 1, kAlphaModeOpaque = 3;

constexpr uint32_t kDxgiR8G8B8A8Unorm = 28, kDxgiR8G8B8A8UnormSrgb = 29;
constexpr uint32_t kDxgiBc1Unorm = 71, kDxgiBc1UnormSrgb = 72;
constexpr uint32_t kDxgiBc3Unorm = 77, kDxgiBc3UnormSrgb = 78;

constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
} // namespace dds

struct DdsTexture {
    DdsFormat format = DdsFormat::Bc1;
    DdsHeader header = DdsHeader::Legacy;
    bool srgbFormat = false;      // DX10 only: store the _SRGB format number
    bool cube = false;            // faces +X, -X, +Y, -Y, +Z, -Z
    uint32_t alphaMode = 0;       // DX10 only
    std::vector<std::vector<Image>> faces; // one mip chain per face (1 or 6)
};

uint32_t DxgiFormatOf(const DdsTexture& texture);
std::vector<uint8_t> EncodeDds(const DdsTexture& texture);

} // namespace assetgen
