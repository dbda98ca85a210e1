#include "engine/framework/FileReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "engine/framework/Console.h"

namespace FileReader {

const ByteArray EmptyFile = std::make_shared<std::vector<uint8_t>>();

namespace {

// 32 KiB window, plus 32: accept a zlib or a gzip header, whichever is there.
constexpr int kWindowBitsAutoHeader = 47;
constexpr wchar_t kCompressedSuffix[] = L".gz";

// Wide paths are UTF-16 where the file system is wide and UTF-32 elsewhere;
// going through char32_t keeps the conversion independent of the C locale.
std::filesystem::path ToFileSystemPath(const std::wstring& path)
{
    if constexpr (sizeof(wchar_t) == 2)
        return std::filesystem::path(path);
    else
        return std::filesystem::path(std::u32string(path.begin(), path.end()));
}

struct OutputChunk {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t used = 0;
};

// zlib counts input in 32 bits; larger files are fed in pieces.
void RefillInput(z_stream& stream, const std::vector<uint8_t>& input, uint64_t& consumed)
{
    if (stream.avail_in != 0 || consumed == input.size())
        return;
    const uint64_t piece = std::min<uint64_t>(input.size() - consumed, std::numeric_limits<uInt>::max());
    stream.next_in = const_cast<Bytef*>(input.data() + consumed);
    stream.avail_in = static_cast<uInt>(piece);
    consumed += piece;
}

bool InputLeft(const z_stream& stream, const std::vector<uint8_t>& input, uint64_t consumed)
{
    return stream.avail_in != 0 || consumed != input.size();
}

ByteArray JoinChunks(const std::vector<OutputChunk>& chunks, uint64_t total)
{
    auto result = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(total));
    uint8_t* out = result->data();
    for (const OutputChunk& chunk : chunks) {
        std::copy_n(chunk.bytes.get(), chunk.used, out);
        out += chunk.used;
    }
    return result;
}

} // namespace

ByteArray ReadFile(const std::wstring& path)
{
    ByteArray result = ReadGzipFile(path + kCompressedSuffix);
    if (result == EmptyFile)
        return ReadPlainFile(path);
    return result;
}

ByteArray ReadGzipFile(const std::wstring& path)
{
    const ByteArray bytes = ReadPlainFile(path);
    if (bytes == EmptyFile)
        return EmptyFile;

    int32_t code = Z_OK;
    ByteArray result = Inflate(bytes, code, kInflateChunkSize);
    if (result->empty()) {
        ConsolePrintf(L"Couldn't unzip file %s:  Error = %d\n", path.c_str(), code);
        return EmptyFile;
    }
    return result;
}

// Only a regular file read to its last byte counts: a directory or a FIFO
// would otherwise open, and a short read would leave zeros in the data.
ByteArray ReadPlainFile(const std::wstring& path)
{
    try {
        const std::filesystem::path fsPath = ToFileSystemPath(path);
        std::error_code error;
        if (!std::filesystem::is_regular_file(std::filesystem::status(fsPath, error)) || error)
            return EmptyFile;

        std::ifstream file(fsPath, std::ios::binary);
        if (!file)
            return EmptyFile;
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max())
            return EmptyFile;
        file.seekg(0, std::ios::beg);

        auto result = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
        file.read(reinterpret_cast<char*>(result->data()), size);
        if (file.gcount() != size)
            return EmptyFile;
        return result;
    } catch (const std::exception&) {
        // An unconvertible name or no memory for the contents: nothing read.
        return EmptyFile;
    }
}

ByteArray Inflate(const ByteArray& bytes, int32_t& code, uint32_t chunkSize, uint64_t maxSize)
{
    const std::vector<uint8_t>& input = *bytes;
    z_stream stream{};
    uint64_t consumed = 0;
    RefillInput(stream, input, consumed);

    code = inflateInit2(&stream, kWindowBitsAutoHeader);
    std::vector<OutputChunk> chunks;
    uint64_t total = 0;
    while (code == Z_OK && chunkSize != 0) {
        if (chunks.empty() || stream.avail_out == 0) {
            chunks.push_back({std::make_unique<uint8_t[]>(chunkSize), 0});
            stream.next_out = chunks.back().bytes.get();
            stream.avail_out = chunkSize;
        }
        RefillInput(stream, input, consumed);
        const uInt spaceBefore = stream.avail_out;
        code = inflate(&stream, Z_NO_FLUSH);
        const uInt produced = spaceBefore - stream.avail_out;
        chunks.back().used += produced;
        total += produced;

        if (total > maxSize) {
            code = Z_MEM_ERROR;
            break;
        }
        // Bytes after the end of a stream are a further gzip member.
        if (code == Z_STREAM_END && InputLeft(stream, input, consumed))
            code = inflateReset(&stream);
    }

    ByteArray result = EmptyFile;
    if (code == Z_STREAM_END)
        result = JoinChunks(chunks, total);
    inflateEnd(&stream);
    return result;
}

} // namespace FileReader
