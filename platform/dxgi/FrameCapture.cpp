#include "dxgi/FrameCapture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace platform::dxgi {

// Capture knob, read by the swap chain when it is created:
//   CORVADEL_CAPTURE_DIR=<dir>           where the frames go (must exist)
//   CORVADEL_CAPTURE_FRAMES=<n>[,<n>...]  1-based numbers of the presents of
//                                        that swap chain to capture
// Each captured present is written as "<dir>/frame-<n, 5 digits>.png" in
// 8-bit RGB, whether or not a window shows it.
FrameCapture FrameCapture::FromEnvironment()
{
    FrameCapture capture;
    const char* dir = std::getenv("CORVADEL_CAPTURE_DIR");
    const char* frames = std::getenv("CORVADEL_CAPTURE_FRAMES");
    if (!dir || !*dir || !frames)
        return capture;
    capture.m_dir = dir;
    std::stringstream list(frames);
    std::string item;
    while (std::getline(list, item, ',')) {
        char* end = nullptr;
        unsigned long long n = std::strtoull(item.c_str(), &end, 10);
        if (end != item.c_str() && n > 0)
            capture.m_frames.insert(n);
    }
    return capture;
}

std::string FrameCapture::PathFor(uint64_t presentNumber) const
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%05llu.png", static_cast<unsigned long long>(presentNumber));
    return m_dir + "/" + name;
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height,
              const std::function<void(uint32_t y, uint8_t* rgb)>& fillRow)
{
    std::vector<uint8_t> row(size_t(width) * 3);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Runs that watch every present capture every frame: the fastest
    // lossless setting keeps the capture well below the frame's own cost.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        fillRow(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace platform::dxgi
