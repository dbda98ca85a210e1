// A PNG file read whole as 8-bit RGB, three bytes a pixel, row after row:
// what the programs that check captured frames look at.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace e2e {

struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> rgb;
};

// False when the file is missing, not a PNG file or unreadable.
inline bool ReadRgbPng(const char* path, RgbImage& image)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path))
        return false;
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

// The frame of a check program run as `PROGRAM FRAME.png`; false (with a
// line on the standard error) when the arguments or the file are not that.
inline bool ReadFrameArgument(int argc, char** argv, RgbImage& image)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FRAME.png\n", argv[0]);
        return false;
    }
    if (!ReadRgbPng(argv[1], image)) {
        std::fprintf(stderr, "%s: not a readable PNG file\n", argv[1]);
        return false;
    }
    return true;
}

} // namespace e2e
