/*
 * Models the FXAA passes on the CPU. Run copies the image and walks its quadrants column by
 * column; for each it finds edge pixels as pass 1 does, then blends them as pass 2 does before the
 * next quadrant starts, so later quadrants read earlier quadrants' blended colours. Pass 1 takes
 * luma either from the given bytes or from colour, and in the computing form queues luma bytes
 * that pass 2's end search then reads. Beside the image, the result lists fragile spots, where a
 * tiny numeric difference could flip a decision, and flags uncertain pixels, whose blend sits
 * within a tolerance of a threshold.
 */
#include "FxaaReference.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace fxaaref {
namespace {

// Offsets along the edge, in texels, at which each side is sampled in turn; a side with no end by
// the last step is given kNoEndDistance.
constexpr double kStepDistances[] = {1.0, 2.5, 4.5, 6.5, 8.5, 10.5, 14.5};
constexpr double kNoEndDistance = 22.5;
constexpr uint32_t kGroupSize = 8;
// Blends at or below this are not written outside debug mode, and DebugColor paints such pixels
// blue.
constexpr double kBlendFloor = 0.01;
// How far the device's bilinear sample of 8-bit luma may fall from the exact
// one (its weights and its arithmetic are not exact).
constexpr double kSampleTolerance = 3.0 / 255.0;

// 8-bit unorm as the shaders read it.
float UnormValue(uint8_t code) { return float(code / 255.0); }

// Labels a fragile spot with its kind and pixel, e.g. "orientation tie at (3, 4)".
std::string At(const char* what, uint32_t x, uint32_t y)
{
    return std::string(what) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

class Model {
public:
    Model(const Image& input, const Settings& settings)
        : m_Settings(settings), m_Image(input), m_Uncertain(input.color.size(), false)
    {
    }

    // Quadrants start every half size, so with a width of 67 (hw 33) x0 takes 0, 33 and 66, the
    // last strip one pixel wide; an image under 2 pixels either way is returned unchanged, with no
    // fragile spots.
    Result Run()
    {
        const uint32_t w = m_Image.width, h = m_Image.height;
        const uint32_t hw = w >> 1, hh = h >> 1;
        Result result;
        if (hw == 0 || hh == 0) {
            result.image = m_Image;
            result.uncertain = m_Uncertain;
            return result;
        }
        for (uint32_t x0 = 0; x0 < w; x0 += hw) {
            for (uint32_t y0 = 0; y0 < h; y0 += hh) {
                Quadrant quadrant = FindEdges(x0, y0, hw, hh);
                BlendEdges(quadrant);
                result.quadrants.push_back(std::move(quadrant));
            }
        }
        result.image = m_Image;
        result.fragile = m_Fragile;
        result.uncertain = m_Uncertain;
        return result;
    }

private:
    // These clamps are only reached after Run has checked that both sizes are at least 2.
    int32_t ClampX(int64_t x) const { return int32_t(std::clamp<int64_t>(x, 0, m_Image.width - 1)); }
    int32_t ClampY(int64_t y) const { return int32_t(std::clamp<int64_t>(y, 0, m_Image.height - 1)); }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < m_Image.width && y < m_Image.height; }

    Rgb ColorAt(int64_t x, int64_t y) const { return Inside(x, y) ? m_Image.color[m_Image.Index(x, y)] : Rgb{}; }

    // Pass 1's tile value of a pixel, the border repeated beyond the image.
    double TileLuma(int64_t x, int64_t y) const
    {
        const size_t i = m_Image.Index(ClampX(x), ClampY(y));
        if (m_Settings.givenLuma)
            return UnormValue(m_Image.luma[i]);
        // Log-encoded luma: Luminance 0.2 gives log2(4) / 4 = 0.5, and Luminance 1 gives 1.
        return std::log2(1.0 + 15.0 * postchain::Luminance(m_Image.color[i])) / 4.0;
    }

    // What pass 2 reads from "Luminance": out of the image, 0.
    double StoredLuma(int64_t x, int64_t y) const
    {
        return Inside(x, y) ? UnormValue(m_Image.luma[m_Image.Index(x, y)]) : 0.0;
    }

    // A bilinear sample with the clamping sampler, at a point in texels.
    double Sample(double u, double v) const
    {
        // Texel centres lie at half-integers, so u = 3.5 reads texel 3 alone and u = 4.0 weighs
        // texels 3 and 4 at half each.
        const double fx = u - 0.5, fy = v - 0.5;
        const double x0 = std::floor(fx), y0 = std::floor(fy);
        const double ax = fx - x0, ay = fy - y0;
        auto texel = [&](double x, double y) {
            return double(UnormValue(m_Image.luma[m_Image.Index(ClampX(int64_t(x)), ClampY(int64_t(y)))]));
        };
        const double top = texel(x0, y0) * (1 - ax) + texel(x0 + 1, y0) * ax;
        const double bottom = texel(x0, y0 + 1) * (1 - ax) + texel(x0 + 1, y0 + 1) * ax;
        return top * (1 - ay) + bottom * ay;
    }

    // The computing form writes the luma of every pixel its tiles cover.
    void WriteTileLuma(uint32_t x0, uint32_t y0, uint32_t groupsX, uint32_t groupsY)
    {
        // Covers whole groups of 8 plus a one-pixel rim, clipped to the image, so a tile reaching
        // past the quadrant or the image still writes those pixels.
        for (int64_t y = int64_t(y0) - 1; y < int64_t(y0 + kGroupSize * groupsY) + 1; ++y) {
            for (int64_t x = int64_t(x0) - 1; x < int64_t(x0 + kGroupSize * groupsX) + 1; ++x) {
                if (!Inside(x, y))
                    continue;
                const double scaled = TileLuma(x, y) * 255.0;
                // A value whose fraction is within 0.01 of a half may round either way on the
                // device.
                if (std::fabs(scaled - std::floor(scaled) - 0.5) < 0.01)
                    m_Fragile.push_back(At("stored luma on a rounding edge", uint32_t(x), uint32_t(y)));
                // Queued rather than written, so the bytes land only once the quadrant's edges are
                // found.
                m_Pending.push_back({m_Image.Index(x, y), uint8_t(std::lround(std::clamp(scaled, 0.0, 255.0)))});
            }
        }
    }

    // A tie between two values the shader computes alike only when every
    // luma around is 0 or one other value.
    void CheckTie(double a, double b, const double (&around)[9], const char* what, uint32_t x, uint32_t y)
    {
        // Equal values count as a clear tie only when at most two distinct lumas surround the
        // pixel and the smaller is 0; a near-equal pair within 1e-5 is always fragile.
        std::set<double> values(std::begin(around), std::end(around));
        const bool twoLevels = values.size() <= 2 && *values.begin() == 0.0;
        if ((a == b && !twoLevels) || (a != b && std::fabs(a - b) < 1e-5))
            m_Fragile.push_back(At(what, x, y));
    }

    Quadrant FindEdges(uint32_t x0, uint32_t y0, uint32_t hw, uint32_t hh)
    {
        Quadrant quadrant;
        quadrant.x0 = x0;
        quadrant.y0 = y0;
        // The group counts come from the half size, not the strip, so the one-pixel strip still
        // covers ceil(33 / 8) = 5 groups each way.
        const uint32_t endX = std::min(x0 + hw, m_Image.width), endY = std::min(y0 + hh, m_Image.height);
        const uint32_t groupsX = (hw + kGroupSize - 1) / kGroupSize, groupsY = (hh + kGroupSize - 1) / kGroupSize;
        if (!m_Settings.givenLuma)
            WriteTileLuma(x0, y0, groupsX, groupsY);

        for (uint32_t y = y0; y < endY; ++y) {
            for (uint32_t x = x0; x < endX; ++x) {
                // Subtracting 1.0 turns x into a double, so the left neighbour of x = 0 is -1 and
                // is clamped, where x - 1 on the unsigned value would wrap.
                const double nw = TileLuma(x - 1.0, y - 1.0), n = TileLuma(x, y - 1.0), ne = TileLuma(x + 1.0, y - 1.0);
                const double w = TileLuma(x - 1.0, y), c = TileLuma(x, y), e = TileLuma(x + 1.0, y);
                const double sw = TileLuma(x - 1.0, y + 1.0), s = TileLuma(x, y + 1.0), se = TileLuma(x + 1.0, y + 1.0);
                const double around[9] = {nw, n, ne, w, c, e, sw, s, se};

                // High and low are compared in float, so range and threshold are tested at that
                // precision.
                const float high = float(std::max({n, s, w, e, c})), low = float(std::min({n, s, w, e, c}));
                const float range = high - low;
                if (!m_Settings.givenLuma && std::fabs(range - m_Settings.contrastThreshold) < 1e-4)
                    m_Fragile.push_back(At("contrast on the threshold", x, y));
                if (range < m_Settings.contrastThreshold)
                    continue;

                const double edgeH = std::fabs(nw + sw - 2 * w) + 2 * std::fabs(n + s - 2 * c) + std::fabs(ne + se - 2 * e);
                const double edgeV = std::fabs(nw + ne - 2 * n) + 2 * std::fabs(w + e - 2 * c) + std::fabs(sw + se - 2 * s);
                CheckTie(edgeH, edgeV, around, "orientation tie", x, y);
                // Ties go to horizontal.
                const bool horizontal = edgeH >= edgeV;

                // Example: centre 1 with all eight neighbours 0 gives |0 - 1| / 1 = 1, kept at 1
                // by the smoothstep and the square; with subpixelRemoval 0.25 the blend is 0.5,
                // scaled is 127 and blendBits is 126.
                double sub = std::clamp(std::fabs((2 * (n + s + w + e) + nw + ne + sw + se) / 12.0 - c) / range, 0.0, 1.0);
                sub = sub * sub * (3 - 2 * sub);
                sub *= sub;
                const double blend = std::clamp(2.0 * m_Settings.subpixelRemoval * sub, 0.0, 1.0);
                const double scaled = 254.0 * blend;
                // Truncation then masking to an even value means a scaled value just under an even
                // integer drops by 2, e.g. 99.9999 becomes 98 where 100.0001 becomes 100.
                const double evenEdge = 2.0 * std::round(scaled / 2.0);
                if (blend > 0.0 && blend < 1.0 && std::fabs(scaled - evenEdge) < 1e-3)
                    m_Fragile.push_back(At("subpixel blend on a rounding edge", x, y));

                Item item;
                item.x = x;
                item.y = y;
                const double towards = horizontal ? std::fabs(s - c) : std::fabs(e - c);
                const double away = horizontal ? std::fabs(n - c) : std::fabs(w - c);
                CheckTie(towards, away, around, "direction tie", x, y);
                // Direction 1 means the south (or east) neighbour, which wins ties; step then
                // becomes +1, otherwise -1.
                item.direction = towards >= away ? 1 : 0;
                item.blendBits = uint32_t(scaled) & 254u;
                const int step = 2 * int(item.direction) - 1;
                // The colour across the edge is 0 outside the image.
                item.across = horizontal ? ColorAt(x, int64_t(y) + step) : ColorAt(int64_t(x) + step, y);
                (horizontal ? quadrant.horizontal : quadrant.vertical).push_back(item);
            }
        }
        // Pass 2 reads the luma pass 1 wrote.
        for (const auto& [index, value] : m_Pending)
            m_Image.luma[index] = value;
        m_Pending.clear();
        return quadrant;
    }

    struct EdgeEnd {
        double distance = kNoEndDistance;
        bool matches = false;
        bool found = false;
    };

    // Each side records only its first sample whose distance from halfSum reaches a quarter of the
    // gradient; matches is true when that sample moved the same way as the gradient.
    void SearchStep(EdgeEnd& end, double distance, double sample, double halfSum, double threshold, int gradientSign,
                    const Item& item)
    {
        if (end.found)
            return;
        const double delta = sample - halfSum;
        if (threshold > 0.0 && std::fabs(std::fabs(delta) - threshold) < kSampleTolerance)
            m_Uncertain[m_Image.Index(item.x, item.y)] = true;
        if (std::fabs(delta) < threshold)
            return;
        end.distance = distance;
        // With a zero gradient the threshold is 0, so both sides stop at distance 1 and the edge
        // blend works out to 0.5 - 1 / 2 = 0.
        end.matches = (delta > 0) - (delta < 0) == gradientSign;
        end.found = true;
    }

    // The blend of one item: the nearer end of the edge, or its subpixel amount.
    double ItemBlend(const Item& item, bool horizontal)
    {
        const int step = 2 * int(item.direction) - 1;
        const int64_t nx = horizontal ? item.x : int64_t(item.x) + step;
        const int64_t ny = horizontal ? int64_t(item.y) + step : item.y;
        const double lumaC = StoredLuma(item.x, item.y), lumaN = StoredLuma(nx, ny);
        const double halfSum = 0.5 * (lumaC + lumaN);
        const double gradient = lumaN - lumaC;
        const int gradientSign = (gradient > 0) - (gradient < 0);
        const double threshold = std::fabs(gradient) / 4.0;

        // The search starts on the boundary between the pixel and its neighbour: direction 1 at
        // row y + 1, direction 0 at row y, so the sample averages the two rows.
        const double startU = horizontal ? item.x + 0.5 : double(item.x + item.direction);
        const double startV = horizontal ? double(item.y + item.direction) : item.y + 0.5;
        EdgeEnd negative, positive;
        for (double d : kStepDistances) {
            const double du = horizontal ? d : 0.0, dv = horizontal ? 0.0 : d;
            SearchStep(negative, d, Sample(startU - du, startV - dv), halfSum, threshold, gradientSign, item);
            SearchStep(positive, d, Sample(startU + du, startV + dv), halfSum, threshold, gradientSign, item);
        }
        const bool nearerMatches = positive.distance <= negative.distance ? positive.matches : negative.matches;
        const double nearer = std::min(negative.distance, positive.distance);
        // Example: an end found at 2.5 on one side that matches, and none on the other (22.5),
        // gives 0.5 - 2.5 / 25 = 0.4.
        const double edgeBlend = nearerMatches ? 0.5 - nearer / (negative.distance + positive.distance) : 0.0;
        // blendBits is at most 254, so the subpixel part tops out at 0.5.
        const double blend = std::max(edgeBlend, item.blendBits / 508.0);
        if (std::fabs(blend - kBlendFloor) < 1e-4)
            m_Uncertain[m_Image.Index(item.x, item.y)] = true;
        return blend;
    }

    // Horizontal items come first, then vertical ones; every write waits until both are done, so
    // each blend reads the colour the quadrant had before blending.
    void BlendEdges(Quadrant& quadrant)
    {
        std::vector<std::pair<size_t, Rgb>> writes;
        for (int orientation = 0; orientation < 2; ++orientation) {
            const bool horizontal = orientation == 0;
            for (Item& item : horizontal ? quadrant.horizontal : quadrant.vertical) {
                item.blend = ItemBlend(item, horizontal);
                const size_t i = m_Image.Index(item.x, item.y);
                // Debug mode writes every item's colour, whatever its blend.
                if (m_Settings.debug) {
                    writes.push_back({i, postchain::Representable(DebugColor(item.blend))});
                } else if (item.blend > kBlendFloor) {
                    const Rgb& color = m_Image.color[i];
                    Rgb blended;
                    for (int k = 0; k < 3; ++k)
                        blended.c[k] = color.c[k] + item.blend * (item.across.c[k] - color.c[k]);
                    writes.push_back({i, postchain::Representable(blended)});
                }
            }
        }
        for (const auto& [index, color] : writes)
            m_Image.color[index] = color;
        // Both lists end sorted by Word(), so their order no longer depends on the scan.
        auto byWord = [](const Item& a, const Item& b) { return a.Word() < b.Word(); };
        std::sort(quadrant.horizontal.begin(), quadrant.horizontal.end(), byWord);
        std::sort(quadrant.vertical.begin(), quadrant.vertical.end(), byWord);
    }

    // Held by reference, so the caller's Settings must outlive the Model, as in Run below where
    // the Model is a temporary.
    const Settings& m_Settings;
    Image m_Image;
    // Luma bytes from WriteTileLuma, applied at the end of FindEdges and then cleared.
    std::vector<std::pair<size_t, uint8_t>> m_Pending;
    std::vector<std::string> m_Fragile;
    // One flag per pixel, in the same indexing as the image.
    std::vector<bool> m_Uncertain;
};

} // namespace

// Each call models the whole frame on its own copy of the input.
Result Run(const Image& input, const Settings& settings) { return Model(input, settings).Run(); }

uint8_t LogLumaByte(const Rgb& color)
{
    // Same formula as the computing pass 1; Luminance 0.2 gives 0.5 * 255 = 127.5, which lround
    // takes to 128, and anything above Luminance 1 clamps to 255.
    const double luma = std::log2(1.0 + 15.0 * postchain::Luminance(color)) / 4.0;
    return uint8_t(std::lround(std::clamp(luma, 0.0, 1.0) * 255.0));
}

Rgb DebugColor(double blend)
{
    // Red grows and green falls with the blend, so 0.25 gives (0.5, 0.5, 0); blends at or under
    // the floor give dark blue.
    if (blend > kBlendFloor)
        return Rgb{{2.0 * blend, 1.0 - 2.0 * blend, 0.0}};
    return Rgb{{0.0, 0.0, 0.25}};
}

} // namespace fxaaref
