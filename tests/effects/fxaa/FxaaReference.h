// A CPU model of FXAA, kept apart from its shaders, to check the GPU passes
// against: the quadrant loop, pass 1 (tile luma with the border repeated, the
// contrast test, orientation, direction, subpixel blend, the queued item and
// the colour across the edge), and pass 2 (the search for the edge's ends
// over bilinear samples of "Luminance", and the blend or debug colour). Each
// quadrant examines only its own pixels. Pass 1's decisions that a rounding
// step on the GPU could tip (a near tie between the orientations or the
// directions, a contrast or a blend amount on a rounding edge) are listed, so
// a fixture can prove it has none; the pixels whose pass-2 blend such a step
// could change (a search sample within reach of its threshold, as where a
// sample straddles the end of an edge between two flat levels) are marked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../PostChainTestSupport.h"

namespace fxaaref {

using postchain::Rgb;

struct Settings {
    float contrastThreshold = 0.175f;
    float subpixelRemoval = 0.5f;
    bool givenLuma = true; // else luma is computed from the colour and written
    bool debug = false;
};

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgb> color;    // as "Main Color Buffer" holds it
    std::vector<uint8_t> luma; // "Luminance", 8-bit unorm

    Image(uint32_t w, uint32_t h, const Rgb& fill = {}, uint8_t lumaFill = 0)
        : width(w), height(h), color(size_t(w) * h, fill), luma(size_t(w) * h, lumaFill)
    {
    }
    size_t Index(uint32_t x, uint32_t y) const { return size_t(y) * width + x; }
};

struct Item {
    uint32_t x = 0, y = 0;
    uint32_t direction = 0;  // 1: towards +y (horizontal edge) or +x (vertical edge)
    uint32_t blendBits = 0;  // bits 1-7 of the word
    double blend = 0.0;      // the blend pass 2 applies (edge or subpixel)
    Rgb across;              // the colour queued with it
    uint32_t Word() const { return (y << 20) | (x << 8) | blendBits | direction; }
};

struct Quadrant {
    uint32_t x0 = 0, y0 = 0;
    std::vector<Item> horizontal; // sorted by Word()
    std::vector<Item> vertical;
};

struct Result {
    std::vector<Quadrant> quadrants;
    Image image{0, 0};
    std::vector<std::string> fragile;
    std::vector<bool> uncertain; // per pixel
};

Result Run(const Image& input, const Settings& settings);

// The stored log-luma of a colour: log2(1 + 15 Y) / 4 as 8-bit unorm.
uint8_t LogLumaByte(const Rgb& color);

// The debug colour of a queued pixel.
Rgb DebugColor(double blend);

} // namespace fxaaref
