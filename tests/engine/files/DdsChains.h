// Full mip chains of textures that are not square, wide and tall, plain and
// block-compressed, with each level's size worked out by hand: every level
// halves both sides and stops each at 1, so the short side reaches 1 levels
// before the long one. Shared by the reader's tests and the upload's.
#pragma once

#include <cstdint>
#include <vector>

#include "DdsBuilder.h"

namespace dds {

// One level as it lies in the file: rows of texels, or of 4 x 4 blocks.
struct ChainLevel {
    uint32_t width, height;
    uint32_t rowBytes, rows;
};

struct Chain {
    const char* name;
    DXGI_FORMAT format;
    std::vector<ChainLevel> levels;

    uint32_t Width() const { return levels.front().width; }
    uint32_t Height() const { return levels.front().height; }
    size_t LevelOffset(size_t level) const
    {
        size_t offset = 0;
        for (size_t i = 0; i < level; ++i)
            offset += size_t(levels[i].rowBytes) * levels[i].rows;
        return offset;
    }
    size_t Bytes() const { return LevelOffset(levels.size()); }

    // The file, its pixel bytes unlike at any two nearby offsets, so a
    // level read from the wrong place shows.
    File Build() const
    {
        const DdsPixelFormat pixelFormat = format == DXGI_FORMAT_BC1_UNORM ? CodeFormat(FourCC("DXT1")) : Rgba8();
        File file = Legacy(Width(), Height(), uint32_t(levels.size()), pixelFormat, Bytes());
        uint32_t state = 0x2545F491u;
        for (uint8_t& byte : file.pixels) {
            state = state * 1664525u + 1013904223u;
            byte = uint8_t(state >> 24);
        }
        return file;
    }
};

inline std::vector<Chain> NonSquareChains()
{
    return {
        {"wide RGBA8", DXGI_FORMAT_R8G8B8A8_UNORM,
         {{16, 4, 64, 4}, {8, 2, 32, 2}, {4, 1, 16, 1}, {2, 1, 8, 1}, {1, 1, 4, 1}}},
        {"tall RGBA8", DXGI_FORMAT_R8G8B8A8_UNORM,
         {{4, 16, 16, 16}, {2, 8, 8, 8}, {1, 4, 4, 4}, {1, 2, 4, 2}, {1, 1, 4, 1}}},
        // BC1: 8 bytes a block, at least one block a level.
        {"wide BC1", DXGI_FORMAT_BC1_UNORM,
         {{32, 8, 64, 2}, {16, 4, 32, 1}, {8, 2, 16, 1}, {4, 1, 8, 1}, {2, 1, 8, 1}, {1, 1, 8, 1}}},
        {"tall BC1", DXGI_FORMAT_BC1_UNORM,
         {{8, 32, 16, 8}, {4, 16, 8, 4}, {2, 8, 8, 2}, {1, 4, 8, 1}, {1, 2, 8, 1}, {1, 1, 8, 1}}},
    };
}

} // namespace dds
