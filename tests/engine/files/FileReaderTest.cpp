// Whole-file reads: the ".gz" companion, zlib inflation into 1 MiB chunks,
// the failure message and the shared empty result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <fstream>
#include <random>

#include "TempDir.h"
#include "engine/framework/FileReader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Chooses the stream wrapper Compress emits: gzip, zlib, or bare deflate with no header.
enum class Header { Gzip, Zlib, Raw };

// Compresses the whole input in one deflate call at fastest level and returns only the bytes
// produced.
Bytes Compress(const Bytes& data, Header header)
{
    // Uses zlib's windowBits convention: 15 gives a zlib wrapper, 15 plus 16 gives a gzip wrapper,
    // and a negative value gives raw deflate.
    const int windowBits = header == Header::Gzip ? 31 : header == Header::Zlib ? 15 : -15;
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The deflateBound worst case plus a margin lets a single Z_FINISH call finish the stream.
    Bytes out(deflateBound(&stream, data.size()) + 64);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to what deflate actually wrote.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Incompressible, so that the compressed data spans several input pieces.
Bytes Noise(size_t size, uint32_t seed = 7)
{
    // Seeded, so each seed reproduces the same bytes; each 32-bit draw keeps only its low byte.
    std::mt19937 rng(seed);
    Bytes out(size);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

void Write(const std::filesystem::path& path, const Bytes& data)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

FileReader::ByteArray Share(Bytes data) { return std::make_shared<Bytes>(std::move(data)); }

// Runs a read and returns what it printed on standard output.
template <class Read>
std::string Printed(Read&& read)
{
    // Everything the read prints goes to gtest's capture until GetCapturedStdout returns it.
    testing::internal::CaptureStdout();
    read();
    // Flushes buffered output so it reaches the capture before it is collected.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string UnzipMessage(const std::filesystem::path& gz, int code)
{
    // The expected text must match byte for byte, including the two spaces after the colon and the
    // trailing newline.
    return "Couldn't unzip file " + gz.string() + ":  Error = " + std::to_string(code) + "\n";
}

TEST(FileReaderTest, CompanionGzWinsOverThePlainFile)
{
    TempDir dir;
    const Bytes plain = {1, 2, 3}, packed = {9, 8, 7, 6};
    Write(dir / "tex.dds", plain);
    Write(dir / "tex.dds.gz", Compress(packed, Header::Gzip));

    FileReader::ByteArray result;
    // The companion's content 9,8,7,6 differs from the plain 1,2,3, so the result shows which file
    // was read.
    EXPECT_EQ(Printed([&] { result = FileReader::ReadFile(Wide(dir / "tex.dds")); }), "");
    EXPECT_EQ(*result, packed);
}

TEST(FileReaderTest, PlainFileAloneIsReadWithoutMessage)
{
    TempDir dir;
    const Bytes plain = Noise(5000);
    Write(dir / "tex.tga", plain);
    FileReader::ByteArray result;
    EXPECT_EQ(Printed([&] { result = FileReader::ReadFile(Wide(dir / "tex.tga")); }), "");
    EXPECT_EQ(*result, plain);
}

TEST(FileReaderTest, NeitherFileGivesTheSharedEmptyResult)
{
    TempDir dir;
    FileReader::ByteArray result;
    EXPECT_EQ(Printed([&] { result = FileReader::ReadFile(Wide(dir / "missing.dds")); }), "");
    // Compares pointers: a missing file yields the one shared EmptyFile object, not merely an
    // empty vector.
    EXPECT_EQ(result, FileReader::EmptyFile);
    EXPECT_TRUE(FileReader::EmptyFile->empty());
}

TEST(FileReaderTest, ZeroLengthPlainFileIsANewEmptyVector)
{
    TempDir dir;
    Write(dir / "empty.bin", {});
    const FileReader::ByteArray result = FileReader::ReadPlainFile(Wide(dir / "empty.bin"));
    // A successful zero-length read is a new vector, so callers can tell it apart from a failure
    // by pointer.
    EXPECT_NE(result, FileReader::EmptyFile);
    EXPECT_TRUE(result->empty());
}

TEST(FileReaderTest, ZlibAndGzipHeadersAreBothDetected)
{
    const Bytes data = Noise(3000);
    for (Header header : {Header::Gzip, Header::Zlib}) {
        // Starts at 99 so the check shows Inflate really wrote the code.
        int32_t code = 99;
        const auto result = FileReader::Inflate(Share(Compress(data, header)), code, FileReader::kInflateChunkSize);
        EXPECT_EQ(code, Z_STREAM_END);
        EXPECT_EQ(*result, data);
    }
}

// A broken companion costs one message with zlib's code, then the plain
// file is read as if the companion were not there.
TEST(FileReaderTest, UnusableCompanionPrintsOneMessageAndFallsBack)
{
    struct Case {
        const char* what;
        Bytes companion;
        // The zlib code the failure message is expected to carry.
        int code;
    };
    const Bytes data = Noise(2000);
    Bytes corrupt = Compress(data, Header::Gzip);
    // Deflate's default gzip header is 10 bytes, so bytes 12 and 13 fall inside the compressed
    // data.
    corrupt[12] ^= 0xFF;
    corrupt[13] ^= 0xFF;
    Bytes truncated = Compress(data, Header::Gzip);
    // Half the stream ends before its final block, so inflation runs out of input.
    truncated.resize(truncated.size() / 2);
    const Case cases[] = {
        {"raw deflate, no header", Compress(data, Header::Raw), Z_DATA_ERROR},
        {"corrupt deflate data", corrupt, Z_DATA_ERROR},
        {"truncated stream", truncated, Z_BUF_ERROR},
        {"zero-length companion", {}, Z_BUF_ERROR},
        {"inflates to zero bytes", Compress({}, Header::Gzip), Z_STREAM_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes plain = {4, 5, 6};
        Write(dir / "t.dds", plain);
        Write(dir / "t.dds.gz", c.companion);

        FileReader::ByteArray gz, whole;
        EXPECT_EQ(Printed([&] { gz = FileReader::ReadGzipFile(Wide(dir / "t.dds.gz")); }),
                  UnzipMessage(dir / "t.dds.gz", c.code));
        // Each broken companion read on its own yields the shared empty result.
        EXPECT_EQ(gz, FileReader::EmptyFile);

        // The same single message is printed again by ReadFile, which then returns the plain
        // file's bytes.
        EXPECT_EQ(Printed([&] { whole = FileReader::ReadFile(Wide(dir / "t.dds")); }),
                  UnzipMessage(dir / "t.dds.gz", c.code));
        EXPECT_EQ(*whole, plain);
    }
}

TEST(FileReaderTest, ChunkBoundariesJoinExactly)
{
    constexpr uint32_t kMiB = FileReader::kInflateChunkSize;
    // Sizes one byte under, exactly at and one byte over a chunk, then 3 MiB + 17, which fills
    // three whole chunks and leaves a 17-byte tail.
    for (size_t size : {size_t(kMiB) - 1, size_t(kMiB), size_t(kMiB) + 1, size_t(3) * kMiB + 17}) {
        SCOPED_TRACE(size);
        // Seeding with the size gives each case different data.
        const Bytes data = Noise(size, static_cast<uint32_t>(size));
        int32_t code = 0;
        const auto result = FileReader::Inflate(Share(Compress(data, Header::Zlib)), code, kMiB);
        EXPECT_EQ(code, Z_STREAM_END);
        ASSERT_EQ(result->size(), size);
        // Comparing with == keeps gtest from dumping megabyte vectors when they differ.
        EXPECT_TRUE(*result == data);
    }
}

TEST(FileReaderTest, TinyChunksStillJoinInOrder)
{
    const Bytes data = Noise(10007);
    // A chunk of 1 makes every output byte its own chunk; 7 does not divide 10007, so the last
    // chunk is partial.
    for (uint32_t chunk : {1u, 7u, 4096u}) {
        int32_t code = 0;
        EXPECT_EQ(*FileReader::Inflate(Share(Compress(data, Header::Gzip)), code, chunk), data) << chunk;
    }
}

TEST(FileReaderTest, EveryGzipMemberIsKept)
{
    const Bytes first = Noise(1500, 1), second = Noise(700, 2);
    Bytes file = Compress(first, Header::Gzip);
    const Bytes tail = Compress(second, Header::Gzip);
    // Two complete gzip members back to back, as a concatenated .gz file holds them.
    file.insert(file.end(), tail.begin(), tail.end());

    int32_t code = 0;
    const auto result = FileReader::Inflate(Share(file), code, FileReader::kInflateChunkSize);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(code, Z_STREAM_END);
    EXPECT_EQ(*result, expected);

    // Bytes after the last member that are no member fail the read rather
    // than being dropped unseen.
    file.insert(file.end(), {'j', 'u', 'n', 'k'});
    // Trailing bytes that form no member make Inflate return the shared empty result with
    // Z_DATA_ERROR.
    EXPECT_EQ(FileReader::Inflate(Share(file), code, FileReader::kInflateChunkSize), FileReader::EmptyFile);
    EXPECT_EQ(code, Z_DATA_ERROR);
}

TEST(FileReaderTest, InflatedSizeIsCapped)
{
    // Repeated bytes compress to very little, so only the cap limits the output; with chunks of
    // 1024 the 5000 bytes span four full chunks and a 904-byte tail.
    const Bytes data(5000, 0x55);
    const auto packed = Share(Compress(data, Header::Gzip));
    int32_t code = 0;
    EXPECT_EQ(FileReader::Inflate(packed, code, 1024, 5000)->size(), 5000u);
    // One byte under the inflated size is refused, and the code reports Z_MEM_ERROR.
    EXPECT_EQ(FileReader::Inflate(packed, code, 1024, 4999), FileReader::EmptyFile);
    EXPECT_EQ(code, Z_MEM_ERROR);
}

TEST(FileReaderTest, DirectoriesAndFifosAreFailedReads)
{
    TempDir dir;
    // A directory with a file-like name must read as a failure, not as empty content.
    std::filesystem::create_directory(dir / "folder.dds");
    EXPECT_EQ(FileReader::ReadPlainFile(Wide(dir / "folder.dds")), FileReader::EmptyFile);

    // Opening a FIFO with no writer would block: it must be refused first.
    ASSERT_EQ(mkfifo((dir / "pipe.dds").c_str(), 0600), 0);
    EXPECT_EQ(FileReader::ReadPlainFile(Wide(dir / "pipe.dds")), FileReader::EmptyFile);

    // A directory in the companion's place is a missing companion: no message.
    const Bytes plain = {1, 1, 2, 3, 5};
    Write(dir / "t.tga", plain);
    std::filesystem::create_directory(dir / "t.tga.gz");
    FileReader::ByteArray result;
    EXPECT_EQ(Printed([&] { result = FileReader::ReadFile(Wide(dir / "t.tga")); }), "");
    EXPECT_EQ(*result, plain);
}

// Attribute files under /sys report a size of one page but hold a few
// bytes: a real short read, without racing a writer.
TEST(FileReaderTest, ShortReadIsAFailedRead)
{
    const std::filesystem::path attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat info {};
    // Skips where the attribute is missing or does not report exactly one 4096-byte page.
    if (stat(attribute.c_str(), &info) != 0 || info.st_size != 4096)
        GTEST_SKIP() << "no sysfs attribute to read short";
    EXPECT_EQ(FileReader::ReadPlainFile(Wide(attribute)), FileReader::EmptyFile);
}

TEST(FileReaderTest, NonAsciiPathsAreFound)
{
    TempDir dir;
    const Bytes plain = {42};
    // The name is written as its UTF-8 bytes, then asked for below as a wide string holding the
    // same character.
    Write(dir / "gr\xc3\xa4s.dds", plain);
    // Appending an empty component gives the directory with a trailing separator, so the wide name
    // joins directly.
    const std::wstring path = Wide(dir / "") + L"gr\u00e4s.dds";
    EXPECT_EQ(*FileReader::ReadFile(path), plain);
}

} // namespace
