// CPU references of the display filters, kept apart from the shaders: images are float RGBA, row by row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

using Rgba = std::array<float, 4>;

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgba> texels;

    Image() = default;
    Image(uint32_t w, uint32_t h) : width(w), height(h), texels(std::size_t(w) * h, Rgba{0, 0, 0, 0}) {}
    Rgba& at(uint32_t x, uint32_t y) { return texels[std::size_t(y) * width + x]; }
    const Rgba& at(uint32_t x, uint32_t y) const { return texels[std::size_t(y) * width + x]; }
};

double SrgbEncode(double linear);
double SrgbDecode(double encoded);
// ST 2084 of a value in nits.
double PqEncode(double nits);
// x·√x / (x·√x + 0.384900182)
double ToneCurve(double x);
std::array<double, 3> Rec709ToRec2020(const std::array<double, 3>& rgb);

// Keys' cubic convolution kernel at distance d with parameter a.
double KeysKernel(double d, double a);

// The pixel-centre texture coordinate of pixel i of n.
double PixelCentre(uint32_t i, uint32_t n);

// Separable bicubic: the four taps i - 2 .. i + 1 around t = u·size + 0.5,
// edge taps clamped, weights not normalised.
Image BicubicRows(const Image& source, uint32_t outWidth, double a);
Image BicubicColumns(const Image& source, uint32_t outHeight, double a);

// Bilinear filtering with clamped addressing at texture coordinate (u, v).
Rgba SampleBilinear(const Image& image, double u, double v);
// Point filtering with clamped addressing.
Rgba SamplePoint(const Image& image, double u, double v);

Image BilinearScale(const Image& source, uint32_t outWidth, uint32_t outHeight);
Image SharpenScale(const Image& source, uint32_t outWidth, uint32_t outHeight, double rotationDegrees,
                   double spread, double strength);
// The centre of the image enlarged by 1 / scale with point sampling.
Image Magnify(const Image& source, double scale);

// Per channel sRGB encoding of RGB; alpha kept.
Image EncodeSrgb(const Image& linear);
// What a UNORM target of the given bits stores for each channel.
Image QuantizeUnorm(const Image& image, int bits);
// Premultiplied "over": overlay + target × (1 − overlay alpha).
Image BlendPremultiplied(const Image& overlay, const Image& target);

struct HdrParameters {
    double paperWhite;
    double maxBrightness;
    uint32_t debugMode;
};
// The PQ-encoded HDR10 output of the native-size region.
Image Hdr10Output(const Image& scene, const Image& overlay, uint32_t nativeWidth, uint32_t nativeHeight,
                  const HdrParameters& parameters);

// The three channels of an R11G11B10_FLOAT texel.
Rgba DecodeR11G11B10(uint32_t packed);
// The nearest R11G11B10_FLOAT texel to the RGB (non-negative, finite).
uint32_t EncodeR11G11B10(const Rgba& rgb);
// The four channels of an R10G10B10A2_UNORM texel.
Rgba DecodeR10G10B10A2(uint32_t packed);

} // namespace reference
