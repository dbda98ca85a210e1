#pragma once
// A small seed corpus for the reader fuzzers: valid DDS, TGA and gzip/zlib
// inputs, each a few hundred bytes.
#include <filesystem>

namespace assetgen {

void WriteFuzzSeeds(const std::filesystem::path& seedRoot);

} // namespace assetgen
