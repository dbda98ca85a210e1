// libFuzzer target for the ".gz" inflation: any bytes, small chunks so that
// chunk joins are exercised, and a cap that keeps inflation bombs cheap.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/framework/FileReader.h"

// The reader only prints through this on a failed file read.
void ConsolePrintf(const wchar_t*, ...) {}

namespace {
constexpr uint32_t kChunkSize = 4096;
constexpr uint64_t kMaxOutput = 64u << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    int32_t code = 0;
    const FileReader::ByteArray result = FileReader::Inflate(bytes, code, kChunkSize, kMaxOutput);
    // Output means the stream ended cleanly, and never more than the cap.
    if (result != FileReader::EmptyFile && (code != Z_STREAM_END || result->size() > kMaxOutput))
        std::abort();
    if (result == FileReader::EmptyFile && code == Z_STREAM_END)
        std::abort();
    return 0;
}
