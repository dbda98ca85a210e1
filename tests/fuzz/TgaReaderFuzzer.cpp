// libFuzzer target for the TGA reader: any bytes go through Tga::Read, and an
// accepted image must hold exactly width x height RGBA pixels, each of which
// is read, so a size check that lets the reader past the input shows up
// under ASan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/resources/TgaReader.h"

namespace {

volatile uint8_t g_Sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tga::Image image;
    if (!Tga::Read(data, size, image))
        return 0;
    if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height * 4)
        std::abort();
    uint8_t sum = 0;
    for (uint8_t byte : image.pixels)
        sum += byte;
    g_Sink = sum;
    return 0;
}
