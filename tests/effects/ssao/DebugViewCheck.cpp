// A captured frame of the SSAO debug view: the occlusion in grey wherever
// the scene has geometry (the sky still draws over the rest). The grey part
// must cover most of the frame and hold a spread of levels, some of them
// clearly darkened: a view of one colour, or without occlusion, fails.
//
// usage: ssao_debug_view_check FRAME.png
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "../../e2e/RgbPng.h"

namespace {

constexpr int kGreyTolerance = 2;       // per channel, of 255
constexpr double kMinGreyShare = 0.5;   // of the frame
constexpr size_t kMinGreyLevels = 24;
constexpr int kDarkLevel = 200;         // of 255: clearly occluded
constexpr double kMinDarkShare = 0.01;  // of the grey pixels
constexpr double kMaxDarkShare = 0.95;  // a black view is no occlusion either

} // namespace

int main(int argc, char** argv)
{
    e2e::RgbImage image;
    if (!e2e::ReadFrameArgument(argc, argv, image))
        return 2;
    const std::vector<unsigned char>& rgb = image.rgb;

    const size_t pixels = size_t(image.width) * image.height;
    size_t grey = 0, dark = 0;
    std::set<int> levels;
    for (size_t i = 0; i < pixels; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        if (std::abs(r - g) > kGreyTolerance || std::abs(g - b) > kGreyTolerance)
            continue;
        ++grey;
        levels.insert(g);
        if (g < kDarkLevel)
            ++dark;
    }
    const double greyShare = double(grey) / double(pixels);
    const double darkShare = grey > 0 ? double(dark) / double(grey) : 0.0;
    std::printf("%s: grey %.2f of the frame in %zu levels, %.3f of it darker than %d\n", argv[1], greyShare,
                levels.size(), darkShare, kDarkLevel);
    const bool ok = greyShare >= kMinGreyShare && levels.size() >= kMinGreyLevels && darkShare >= kMinDarkShare &&
                    darkShare <= kMaxDarkShare;
    if (!ok)
        std::fprintf(stderr, "%s: not an occlusion view\n", argv[1]);
    return ok ? 0 : 1;
}
