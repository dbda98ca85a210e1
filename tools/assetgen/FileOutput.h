#pragma once
// Writing generated files: plain, through zlib's gzip writer, and the TGA
// layout the texture reader takes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Image.h"

namespace assetgen {

// Both create missing parent folders and throw on failure.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::filesystem::path& path, const std::string& text);
void WriteGzipFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A zlib-wrapped stream of the bytes, or one gzip member (no name, time 0).
std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> GzipCompress(const std::vector<uint8_t>& bytes);

constexpr int kTgaHeaderSize = 18;
constexpr uint8_t kTgaTypeTrueColor = 2;
constexpr uint8_t kTgaTopLeftOrigin = 0x20;

// Uncompressed true-colour, 24 or 32 bits a pixel, top row first (the
// descriptor says so too), pixels stored B, G, R(, A).
std::vector<uint8_t> EncodeTga(const Image& image, int bitsPerPixel);

} // namespace assetgen
