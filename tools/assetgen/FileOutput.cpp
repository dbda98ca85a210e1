/*
 * Puts generated bytes on disk, plain or through zlib's gzip file writer, and builds in-memory
 * zlib and gzip streams and TGA images. The disk writers first create any missing parent folders
 * and throw std::runtime_error when opening, writing or closing fails. EncodeTga turns RGBA pixels
 * into a TGA header followed by B, G, R(, A) pixels, top row first.
 */
#include "FileOutput.h"

#include <cstdio>
#include <stdexcept>
#include <zlib.h>

namespace assetgen {

namespace {

void MakeParent(const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
}

void WriteRaw(const std::filesystem::path& path, const void* data, size_t size) {
    MakeParent(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose runs even after a short write, so the file is closed before the throw.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw std::runtime_error("short write to " + path.string());
}

} // namespace

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    WriteRaw(path, bytes.data(), bytes.size());
}

void WriteFile(const std::filesystem::path& path, const std::string& text) { WriteRaw(path, text.data(), text.size()); }

void WriteGzipFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    MakeParent(path);
    // gzopen writes a header without time stamp or name, so output is stable.
    gzFile gz = gzopen(path.c_str(), "wb9");
    if (!gz) throw std::runtime_error("cannot write " + path.string());
    // Empty input skips gzwrite; the size is passed as unsigned int, as gzwrite takes it.
    bool ok = bytes.empty() || gzwrite(gz, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    // gzclose runs whatever gzwrite returned, and both must succeed.
    ok = gzclose(gz) == Z_OK && ok;
    if (!ok) throw std::runtime_error("gzip write failed for " + path.string());
}

std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& bytes) {
    // compressBound gives the worst-case size so one compress2 call fits; compress2 updates size
    // to the real length, which the buffer is cut to.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 9) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(size);
    return out;
}

std::vector<uint8_t> GzipCompress(const std::vector<uint8_t>& bytes) {
    // Adding 16 to zlib's 15-bit window makes deflate write a gzip wrapper instead of a zlib one.
    constexpr int kGzipWindowBits = 15 + 16;
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip set-up failed");
    // Sized by deflateBound so a single Z_FINISH call can end the stream; anything short of
    // Z_STREAM_END throws.
    std::vector<uint8_t> out(deflateBound(&zs, uLong(bytes.size())));
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = uInt(bytes.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    // The stream is released before rc is checked, so a throw does not leak it.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip compression failed");
    return out;
}

std::vector<uint8_t> EncodeTga(const Image& image, int bitsPerPixel) {
    if (bitsPerPixel != 24 && bitsPerPixel != 32) throw std::runtime_error("TGA writer takes 24 or 32 bpp");
    const int bytesPerPixel = bitsPerPixel / 8;
    std::vector<uint8_t> out(kTgaHeaderSize, 0);
    out[2] = kTgaTypeTrueColor;
    out[12] = uint8_t(image.width);
    out[13] = uint8_t(image.width >> 8);
    out[14] = uint8_t(image.height);
    out[15] = uint8_t(image.height >> 8);
    out[16] = uint8_t(bitsPerPixel);
    // Bit 0x20 marks a top-left origin; the low bits give 8 alpha bits for 32-bit pixels and none
    // for 24.
    out[17] = uint8_t(kTgaTopLeftOrigin | (bitsPerPixel == 32 ? 8 : 0));
    out.reserve(out.size() + size_t(image.width) * image.height * bytesPerPixel);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            // Source pixels are R, G, B, A in memory; TGA wants blue first.
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            if (bytesPerPixel == 4) out.push_back(p[3]);
        }
    return out;
}

} // namespace assetgen
