// A captured frame of the FXAA debug view: the scene's luma in grey, and
// every pixel FXAA queued in its debug colour, red to green by its blend (no
// blue) or dark blue where the blend stayed at or below its floor. Grey must
// cover most of the frame, and both kinds of debug colour must show: a view
// of one colour, or one where FXAA queued nothing, fails.
//
// usage: fxaa_debug_view_check FRAME.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../../e2e/RgbPng.h"

namespace {

constexpr int kGreyTolerance = 2;     // per channel, of 255
constexpr double kMinGreyShare = 0.5; // of the frame
// Dark blue: blue alone; red to green: no blue, red and green apart.
constexpr int kNoChannel = 12;
constexpr int kMinBlue = 40;
constexpr int kMinRedGreen = 96;
// Of each kind: a frame without the view has a few hundred by chance.
constexpr size_t kMinDebugPixels = 10000;

} // namespace

int main(int argc, char** argv)
{
    e2e::RgbImage image;
    if (!e2e::ReadFrameArgument(argc, argv, image))
        return 2;
    const std::vector<unsigned char>& rgb = image.rgb;

    const size_t pixels = size_t(image.width) * image.height;
    size_t grey = 0, blue = 0, redGreen = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        if (std::abs(r - g) <= kGreyTolerance && std::abs(g - b) <= kGreyTolerance)
            ++grey;
        else if (r <= kNoChannel && g <= kNoChannel && b >= kMinBlue)
            ++blue;
        else if (b <= kNoChannel && std::max(r, g) >= kMinRedGreen && std::abs(r - g) > kGreyTolerance)
            ++redGreen;
    }
    const double greyShare = double(grey) / double(pixels);
    std::printf("%s: grey %.3f of the frame; %zu dark blue and %zu red-to-green pixels\n", argv[1], greyShare, blue,
                redGreen);
    const bool ok = greyShare >= kMinGreyShare && blue >= kMinDebugPixels && redGreen >= kMinDebugPixels;
    if (!ok)
        std::fprintf(stderr, "%s: not an FXAA debug view\n", argv[1]);
    return ok ? 0 : 1;
}
