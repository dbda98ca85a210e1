#pragma once
// Shared helpers of the asset tests: the generated tree, file reading and
// an independent decoder of the texture files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assettest {

std::filesystem::path AssetDir();
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// Inflates a gzip or zlib stream, every member; empty on error.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& compressed);

uint32_t Le32(const uint8_t* p);

// What a DDS header says, read the way the texture reader reads it.
struct DdsInfo {
    uint32_t width = 0, height = 0, mips = 0, faces = 1;
    uint32_t dxgiFormat = 0;
    bool dx10 = false;
    size_t dataOffset = 0;
};
// Fails the current test (ADD_FAILURE) and returns false on a bad header.
bool ParseDds(const std::vector<uint8_t>& file, DdsInfo& info);
size_t LevelBytes(uint32_t dxgiFormat, uint32_t width, uint32_t height);

// RGBA8 texels of one level, decoded from BC1, BC3 or RGBA8 data.
std::vector<uint8_t> DecodeLevel(uint32_t dxgiFormat, const uint8_t* data, uint32_t width, uint32_t height);

} // namespace assettest
