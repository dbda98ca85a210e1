#pragma once
// A small seed corpus for the reader fuzzers: valid DDS, TGA and gzip/zlib
// inputs, each a few hundred bytes, mesh files of the program's own layout
// and settings files.
#include <filesystem>

namespace assetgen {

void WriteFuzzSeeds(const std::filesystem::path& seedRoot);

} // namespace assetgen
