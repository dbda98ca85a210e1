#pragma once
// The stand-in textures: procedural material surfaces, the defaults the
// model loader falls back on, and the particle sprites.
#include <filesystem>
#include <string>
#include <vector>

#include "DdsWriter.h"
#include "Image.h"

namespace assetgen {

enum class TextureRole { Color, Specular, Normal };
enum class TextureContainer { Dds, DdsGzip, Tga32 };

struct TextureSpec {
    std::string path;      // relative to "Textures/", with extension, without ".gz"
    std::string surface;   // painter name
    TextureRole role = TextureRole::Color;
    TextureContainer container = TextureContainer::Dds;
    DdsFormat format = DdsFormat::Bc1;
    DdsHeader header = DdsHeader::Legacy;
    bool srgbFormat = false;
    int size = 256;
    int mipLevels = 0; // 0: full chain
};

constexpr int kSpriteSize = 64;

// Every texture file under "Textures/" except the sky.
const std::vector<TextureSpec>& AllTextures();

// The level-0 image of a texture, as painted before encoding.
Image PaintTexture(const TextureSpec& spec);
ColorSpace ColorSpaceOf(const TextureSpec& spec);
// Encoded file bytes (DDS or TGA; gzip is applied when written).
std::vector<uint8_t> EncodeTexture(const TextureSpec& spec);

void WriteTextures(const std::filesystem::path& textureRoot);

} // namespace assetgen
