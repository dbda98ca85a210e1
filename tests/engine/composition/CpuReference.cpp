/*
 * Builds CPU reference images for checking composition output: separable bicubic and bilinear
 * resampling, a rotated-cross sharpen, a centred point-sampled zoom, sRGB encoding, unorm
 * quantisation, premultiplied blending and an HDR10 output pass, plus packing for R11G11B10 and
 * R10G10B10A2 texels. Every resampler maps each output pixel to its centre in 0..1 coordinates
 * through PixelCentre and then reads source texels clamped to the edge, so out-of-range taps
 * repeat border texels. Hdr10Output ties the colour helpers together: sRGB decode, tone curve,
 * Rec.709 to Rec.2020 conversion, then PQ encoding.
 */
#include "CpuReference.h"

#include "SmallFloat.h"

#include <algorithm>
#include <cmath>

namespace reference {

namespace {

double Clamp01(double x) { return std::min(1.0, std::max(0.0, x)); }

// Texel n of a row or column of size count, clamped into the image.
uint32_t ClampIndex(int64_t n, uint32_t count)
{
    // Clamps to [0, count-1], for example n = -1 gives 0 and n = 5 with count 4 gives 3; count
    // must be non-zero or the upper bound becomes -1.
    return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(n, 0), int64_t(count) - 1));
}

constexpr double kPi = 3.14159; // the value the rotation setting is converted with

} // namespace

double SrgbEncode(double c)
{
    // The linear segment below 0.0031308 avoids the infinite slope of the power curve near zero.
    return c < 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double SrgbDecode(double x)
{
    return x < 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double PqEncode(double nits)
{
    const double m1 = 2610.0 / 16384.0;
    const double m2 = 78.84375;
    const double c1 = 0.8359375;
    const double c2 = 18.8515625;
    const double c3 = 18.6875;
    // Nits are normalised so that 10000 nits maps to 1 before the PQ curve; negative input is
    // treated as zero.
    const double n = std::pow(std::max(nits, 0.0) * 0.0001, m1);
    return std::pow((c1 + c2 * n) / (1.0 + c3 * n), m2);
}

double ToneCurve(double x)
{
    const double xsx = x * std::sqrt(x);
    // Computes x^1.5 / (x^1.5 + k), which is 0 at x = 0, 0.5 where x^1.5 equals k, and approaches
    // 1 for large x.
    return xsx / (xsx + 0.384900182);
}

std::array<double, 3> Rec709ToRec2020(const std::array<double, 3>& c)
{
    return {0.627402 * c[0] + 0.329292 * c[1] + 0.043306 * c[2],
            0.069095 * c[0] + 0.919544 * c[1] + 0.011360 * c[2],
            0.016394 * c[0] + 0.088028 * c[1] + 0.895578 * c[2]};
}

double KeysKernel(double d, double a)
{
    d = std::fabs(d);
    // Keys cubic: weight 1 at d = 0, 0 at every other integer distance, and 0 beyond two texels,
    // so four taps cover the support.
    if (d <= 1.0)
        return (a + 2.0) * d * d * d - (a + 3.0) * d * d + 1.0;
    if (d < 2.0)
        return a * d * d * d - 5.0 * a * d * d + 8.0 * a * d - 4.0 * a;
    return 0.0;
}

// Normalised centre of pixel i out of n, for example i = 0, n = 4 gives 0.125.
double PixelCentre(uint32_t i, uint32_t n) { return (i + 0.5) / n; }

namespace {

// One output sample of the 1-D filter along a line of `size` texels.
template <class Fetch>
Rgba Bicubic1D(double u, uint32_t size, double a, Fetch fetch)
{
    // Shifts into centre space: for u = 0.5 and size 4, t = 2.5, i = 2, f = 0.5, and taps 0..3 sit
    // at distances -1.5, -0.5, 0.5, 1.5.
    const double t = u * size + 0.5;
    const int64_t i = static_cast<int64_t>(std::floor(t));
    const double f = t - std::floor(t);
    // Tap i - 1 is at distance f, so tap k is at distance |k - (i - 1) - f|.
    double sum[3] = {0, 0, 0};
    for (int64_t k = i - 2; k <= i + 1; ++k) {
        const double w = KeysKernel(double(k - (i - 1)) - f, a);
        const Rgba texel = fetch(ClampIndex(k, size));
        for (int c = 0; c < 3; ++c)
            sum[c] += w * texel[c];
    }
    // Only RGB is filtered; alpha is forced to 1.
    return {float(sum[0]), float(sum[1]), float(sum[2]), 1.0f};
}

} // namespace

// Resamples horizontally only, keeping the height; pair with BicubicColumns for a separable 2-D
// scale.
Image BicubicRows(const Image& source, uint32_t outWidth, double a)
{
    Image out(outWidth, source.height);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < outWidth; ++x)
            out.at(x, y) = Bicubic1D(PixelCentre(x, outWidth), source.width, a,
                                     [&](uint32_t k) { return source.at(k, y); });
    return out;
}

Image BicubicColumns(const Image& source, uint32_t outHeight, double a)
{
    Image out(source.width, outHeight);
    for (uint32_t y = 0; y < outHeight; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
            out.at(x, y) = Bicubic1D(PixelCentre(y, outHeight), source.height, a,
                                     [&](uint32_t k) { return source.at(x, k); });
    return out;
}

Rgba SampleBilinear(const Image& image, double u, double v)
{
    // Shifts by half a texel so that u at a texel centre yields fx = 0; for u = 0.5 and width 4, x
    // = 1.5, giving texels 1 and 2 at equal weight.
    const double x = u * image.width - 0.5;
    const double y = v * image.height - 0.5;
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double fx = x - x0, fy = y - y0;
    // At the edges both taps clamp to the same texel, so u = 0 returns texel 0 unchanged.
    const uint32_t xa = ClampIndex(int64_t(x0), image.width), xb = ClampIndex(int64_t(x0) + 1, image.width);
    const uint32_t ya = ClampIndex(int64_t(y0), image.height), yb = ClampIndex(int64_t(y0) + 1, image.height);
    Rgba out;
    for (int c = 0; c < 4; ++c) {
        const double top = image.at(xa, ya)[c] * (1 - fx) + image.at(xb, ya)[c] * fx;
        const double bottom = image.at(xa, yb)[c] * (1 - fx) + image.at(xb, yb)[c] * fx;
        out[c] = float(top * (1 - fy) + bottom * fy);
    }
    return out;
}

Rgba SamplePoint(const Image& image, double u, double v)
{
    // Picks the texel containing u, with u = 1 clamped to the last texel.
    const uint32_t x = ClampIndex(int64_t(std::floor(u * image.width)), image.width);
    const uint32_t y = ClampIndex(int64_t(std::floor(v * image.height)), image.height);
    return image.at(x, y);
}

Image BilinearScale(const Image& source, uint32_t outWidth, uint32_t outHeight)
{
    Image out(outWidth, outHeight);
    for (uint32_t y = 0; y < outHeight; ++y)
        for (uint32_t x = 0; x < outWidth; ++x)
            out.at(x, y) = SampleBilinear(source, PixelCentre(x, outWidth), PixelCentre(y, outHeight));
    return out;
}

Image SharpenScale(const Image& source, uint32_t outWidth, uint32_t outHeight, double rotationDegrees,
                   double spread, double strength)
{
    // Four taps on a cross of radius `spread` texels turned by the rotation;
    // centre weight 1 + 4w, neighbours −w.
    const double theta = rotationDegrees / 180.0 * kPi;
    // Axes a and b are perpendicular offsets of length `spread` texels, divided by each dimension
    // to convert into normalised coordinates.
    const double ax = spread * std::cos(theta) / source.width, ay = spread * std::sin(theta) / source.height;
    const double bx = spread * std::sin(theta) / source.width, by = -spread * std::cos(theta) / source.height;
    Image out(outWidth, outHeight);
    for (uint32_t y = 0; y < outHeight; ++y) {
        for (uint32_t x = 0; x < outWidth; ++x) {
            const double u = PixelCentre(x, outWidth), v = PixelCentre(y, outHeight);
            const Rgba c = SampleBilinear(source, u, v);
            const Rgba n[4] = {SampleBilinear(source, u + ax, v + ay), SampleBilinear(source, u - ax, v - ay),
                               SampleBilinear(source, u + bx, v + by), SampleBilinear(source, u - bx, v - by)};
            for (int k = 0; k < 3; ++k)
                out.at(x, y)[k] = float((1 + 4 * strength) * c[k] - strength * (n[0][k] + n[1][k] + n[2][k] + n[3][k]));
        }
    }
    return out;
}

Image Magnify(const Image& source, double scale)
{
    Image out(source.width, source.height);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
            out.at(x, y) = SamplePoint(source, (PixelCentre(x, out.width) - 0.5) * scale + 0.5,
                                       (PixelCentre(y, out.height) - 0.5) * scale + 0.5);
    return out;
}

Image EncodeSrgb(const Image& linear)
{
    Image out = linear;
    for (Rgba& texel : out.texels)
        for (int c = 0; c < 3; ++c)
            texel[c] = float(SrgbEncode(texel[c]));
    return out;
}

Image QuantizeUnorm(const Image& image, int bits)
{
    // Quantises all four channels, alpha included; with bits = 8, 0.5 becomes round(127.5) = 128,
    // then 128/255.
    const double scale = double((1u << bits) - 1);
    Image out = image;
    for (Rgba& texel : out.texels)
        for (float& c : texel)
            c = float(std::round(Clamp01(c) * scale) / scale);
    return out;
}

Image BlendPremultiplied(const Image& overlay, const Image& target)
{
    // Output alpha is the target's alpha; overlay must hold at least as many texels as target, and
    // its colour is already multiplied by its alpha.
    Image out = target;
    for (size_t i = 0; i < out.texels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            out.texels[i][c] = overlay.texels[i][c] + target.texels[i][c] * (1.0f - overlay.texels[i][3]);
    return out;
}

Image Hdr10Output(const Image& scene, const Image& overlay, uint32_t nativeWidth, uint32_t nativeHeight,
                  const HdrParameters& p)
{
    Image out(nativeWidth, nativeHeight);
    for (uint32_t y = 0; y < nativeHeight; ++y) {
        for (uint32_t x = 0; x < nativeWidth; ++x) {
            // The overlay is sampled at the pixel's corner, not its centre.
            const Rgba o = SampleBilinear(overlay, double(x) / nativeWidth, double(y) / nativeHeight);
            // Only the overlay's RGB is sRGB-decoded; its alpha is used as stored.
            const std::array<double, 3> ui = {SrgbDecode(o[0]), SrgbDecode(o[1]), SrgbDecode(o[2])};
            // Scene is indexed directly, so it must be at least nativeWidth by nativeHeight.
            const Rgba& s = scene.at(x, y);
            const std::array<double, 3> sceneRgb = {s[0], s[1], s[2]};

            std::array<double, 3> e;
            for (int c = 0; c < 3; ++c)
                e[c] = Clamp01(ToneCurve(sceneRgb[c])) * (1.0 - o[3]) + ui[c];
            const std::array<double, 3> sdr = Rec709ToRec2020(e);
            const std::array<double, 3> scene2020 = Rec709ToRec2020(sceneRgb);
            const std::array<double, 3> ui2020 = Rec709ToRec2020(ui);

            const bool left = double(x) / nativeWidth < 0.5;
            // debugMode 0 selects HDR everywhere, 1 selects SDR everywhere, and any other value
            // gives HDR on the left half and SDR on the right.
            const bool useHdr = p.debugMode == 0 || (p.debugMode != 1 && left);
            for (int c = 0; c < 3; ++c) {
                // HDR path: the scene is tone-mapped relative to maxBrightness, then rescaled to
                // nits, while the overlay is placed at paperWhite nits.
                const double hdr = ToneCurve(scene2020[c] * p.paperWhite / p.maxBrightness) * p.maxBrightness *
                                       (1.0 - o[3]) +
                                   ui2020[c] * p.paperWhite;
                out.at(x, y)[c] = float(PqEncode(useHdr ? hdr : sdr[c] * p.paperWhite));
            }
        }
    }
    return out;
}

Rgba DecodeR11G11B10(uint32_t packed)
{
    auto decode = [](uint32_t bits, int mantissaBits) { return float(DecodeSmallFloat(bits, mantissaBits)); };
    // Red occupies bits 0-10 and green bits 11-21, each with 6 mantissa bits; blue occupies bits
    // 22-31 with 5 mantissa bits.
    return {decode(packed & 0x7FF, 6), decode((packed >> 11) & 0x7FF, 6), decode(packed >> 22, 5), 1.0f};
}

uint32_t EncodeR11G11B10(const Rgba& rgb)
{
    auto encode = [](double v, int mantissaBits) -> uint32_t {
        const double scale = double(1u << mantissaBits);
        if (v <= 0.0)
            return 0;
        int e = 0;
        std::frexp(v, &e); // v = m · 2^e, m in [0.5, 1)
        // Exponent bias 15: v = 1.0 gives m = 0.5, e = 1, exponent 15, mantissa 0, so the red
        // field is 15 << 6 = 960.
        int exponent = e - 1 + 15;
        if (exponent <= 0) // denormal: multiples of 2^-14 / scale
            return uint32_t(std::nearbyint(v / std::ldexp(1.0, -14) * scale));
        uint32_t mantissa = uint32_t(std::nearbyint((std::ldexp(v, -(e - 1)) - 1.0) * scale));
        // Mantissa rounding may carry into the exponent, for example a value just under 2 rounds
        // to exponent + 1 with mantissa 0.
        if (mantissa == (1u << mantissaBits)) {
            mantissa = 0;
            ++exponent;
        }
        if (exponent > 30)
            return (30u << mantissaBits) | ((1u << mantissaBits) - 1);
        return (uint32_t(exponent) << mantissaBits) | mantissa;
    };
    return encode(rgb[0], 6) | (encode(rgb[1], 6) << 11) | (encode(rgb[2], 5) << 22);
}

Rgba DecodeR10G10B10A2(uint32_t packed)
{
    // Each colour is a 10-bit unorm divided by 1023; alpha takes the top two bits divided by 3.
    return {float((packed & 0x3FF) / 1023.0), float(((packed >> 10) & 0x3FF) / 1023.0),
            float(((packed >> 20) & 0x3FF) / 1023.0), float((packed >> 30) / 3.0)};
}

} // namespace reference
