// Whole-file reading. Every request prefers a ".gz" companion of the file,
// inflated, over the plain file; any failure hands back FileReader::EmptyFile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace FileReader {

using ByteArray = std::shared_ptr<std::vector<uint8_t>>;

// The one shared result of every failed read: identity with it means
// "nothing read", whereas a zero-length file gives a vector of its own.
extern const ByteArray EmptyFile;

constexpr uint32_t kInflateChunkSize = 0x100000;
// Far beyond any texture the program is given: a larger inflated size is
// taken for a damaged or hostile file and refused rather than allocated.
constexpr uint64_t kMaxInflatedSize = uint64_t(1) << 30;

ByteArray ReadFile(const std::wstring& path);
ByteArray ReadGzipFile(const std::wstring& path);
ByteArray ReadPlainFile(const std::wstring& path);

// Inflates a zlib or gzip stream (several gzip members are joined, as gzip
// does). `code` receives the last zlib return code; it is Z_MEM_ERROR when
// the output would pass `maxSize`.
ByteArray Inflate(const ByteArray& bytes, int32_t& code, uint32_t chunkSize,
                  uint64_t maxSize = kMaxInflatedSize);

} // namespace FileReader
