// GetCopyableFootprints against values worked out by hand from D3D12's
// rules: rows padded to 256 bytes, subresources placed at 512-byte
// boundaries, the last row of a subresource unpadded, block-compressed
// footprints rounded up to whole blocks.
#include "D3D12TestDevice.h"

namespace {

// Holds the expected placed footprint of one subresource, along with its row count and unpadded
// row size.
struct Expected {
    UINT64 offset;
    DXGI_FORMAT format;
    UINT width, height, depth, rowPitch;
    UINT rows;
    UINT64 rowSize;
};

// first is the index of the first subresource asked for, and base is the starting offset passed
// in. The number of subresources requested is layouts.size(). total is expected to count bytes
// from base, not from zero.
struct FootprintCase {
    const char* name;
    D3D12_RESOURCE_DESC desc;
    UINT first;
    UINT64 base;
    std::vector<Expected> layouts;
    UINT64 total;
};

// da is the depth for 3-D textures and the array size otherwise. mips 0 asks for the full chain.
// Alignment is 0, with a single sample, unknown layout and no flags.
D3D12_RESOURCE_DESC Tex(D3D12_RESOURCE_DIMENSION dim, DXGI_FORMAT format, UINT64 w, UINT h, UINT16 da, UINT16 mips)
{
    return D3D12_RESOURCE_DESC{dim, 0, w, h, da, mips, format, {1, 0}, D3D12_TEXTURE_LAYOUT_UNKNOWN,
                               D3D12_RESOURCE_FLAG_NONE};
}

class Footprints : public D3D12Test {};

TEST_F(Footprints, MatchD3D12Layouts)
{
    constexpr auto T2 = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    constexpr auto RGBA8 = DXGI_FORMAT_R8G8B8A8_UNORM;
    // Worked example for rgba8: mip 3 is 32 wide, so its 128-byte rows pad to 256, and it ends 32
    // * 256 = 8192 bytes later at 352256. The 1x1 tail adds only its unpadded 4 bytes, giving
    // 359940. For bc1, 20x12 is 5x3 blocks of 8 bytes. Its 2 * 256 + 40 = 552 bytes round up to
    // the next 512-byte boundary, 1024. In the array case, first = 1 is mip 1 of layer 0 followed
    // by mip 0 of layer 1. The offsets include the base of 1024, but the total 5952 = 6976 - 1024
    // leaves it out. The D24S8 case is split into a 32-bit plane and an 8-bit plane.
    const FootprintCase cases[] = {
        {"buffer", {D3D12_RESOURCE_DIMENSION_BUFFER, 0, 1000, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0},
                    D3D12_TEXTURE_LAYOUT_ROW_MAJOR, D3D12_RESOURCE_FLAG_NONE},
         0, 0, {{0, DXGI_FORMAT_UNKNOWN, 1000, 1, 1, 1024, 1, 1000}}, 1000},
        {"rgba8 full chain", Tex(T2, RGBA8, 256, 256, 1, 0), 0, 0,
         {{0, RGBA8, 256, 256, 1, 1024, 256, 1024},
          {262144, RGBA8, 128, 128, 1, 512, 128, 512},
          {327680, RGBA8, 64, 64, 1, 256, 64, 256},
          {344064, RGBA8, 32, 32, 1, 256, 32, 128},
          {352256, RGBA8, 16, 16, 1, 256, 16, 64},
          {356352, RGBA8, 8, 8, 1, 256, 8, 32},
          {358400, RGBA8, 4, 4, 1, 256, 4, 16},
          {359424, RGBA8, 2, 2, 1, 256, 2, 8},
          {359936, RGBA8, 1, 1, 1, 256, 1, 4}},
         359940},
        {"bc1 odd sizes", Tex(T2, DXGI_FORMAT_BC1_UNORM, 20, 12, 1, 0), 0, 0,
         {{0, DXGI_FORMAT_BC1_UNORM, 20, 12, 1, 256, 3, 40},
          {1024, DXGI_FORMAT_BC1_UNORM, 12, 8, 1, 256, 2, 24},
          {1536, DXGI_FORMAT_BC1_UNORM, 8, 4, 1, 256, 1, 16},
          {2048, DXGI_FORMAT_BC1_UNORM, 4, 4, 1, 256, 1, 8},
          {2560, DXGI_FORMAT_BC1_UNORM, 4, 4, 1, 256, 1, 8}},
         2568},
        {"volume", Tex(D3D12_RESOURCE_DIMENSION_TEXTURE3D, DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 4, 5, 2), 0, 0,
         {{0, DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 4, 5, 256, 4, 64},
          {5120, DXGI_FORMAT_R16G16B16A16_FLOAT, 4, 2, 2, 256, 2, 32}},
         5920},
        {"array slice with base offset", Tex(T2, DXGI_FORMAT_R32_FLOAT, 16, 16, 2, 2), 1, 1024,
         {{1024, DXGI_FORMAT_R32_FLOAT, 8, 8, 1, 256, 8, 32},
          {3072, DXGI_FORMAT_R32_FLOAT, 16, 16, 1, 256, 16, 64}},
         5952},
        {"depth and stencil planes", Tex(T2, DXGI_FORMAT_D24_UNORM_S8_UINT, 9, 5, 1, 1), 0, 0,
         {{0, DXGI_FORMAT_R32_TYPELESS, 9, 5, 1, 256, 5, 36},
          {1536, DXGI_FORMAT_R8_TYPELESS, 9, 5, 1, 256, 5, 9}},
         2569},
        {"bc7 cube face", Tex(T2, DXGI_FORMAT_BC7_UNORM, 64, 64, 6, 1), 5, 0,
         {{0, DXGI_FORMAT_BC7_UNORM, 64, 64, 1, 256, 16, 256}},
         4096},
    };
    for (const FootprintCase& c : cases) {
        SCOPED_TRACE(c.name);
        UINT n = UINT(c.layouts.size());
        std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts(n);
        std::vector<UINT> rows(n);
        std::vector<UINT64> rowSizes(n);
        UINT64 total = 0;
        // The row-count and row-size outputs are checked alongside the layouts.
        device->GetCopyableFootprints(&c.desc, c.first, n, c.base, layouts.data(), rows.data(), rowSizes.data(),
                                      &total);
        for (UINT i = 0; i < n; ++i) {
            const Expected& e = c.layouts[i];
            EXPECT_EQ(layouts[i].Offset, e.offset) << i;
            EXPECT_EQ(layouts[i].Footprint.Format, e.format) << i;
            EXPECT_EQ(layouts[i].Footprint.Width, e.width) << i;
            EXPECT_EQ(layouts[i].Footprint.Height, e.height) << i;
            EXPECT_EQ(layouts[i].Footprint.Depth, e.depth) << i;
            EXPECT_EQ(layouts[i].Footprint.RowPitch, e.rowPitch) << i;
            EXPECT_EQ(rows[i], e.rows) << i;
            EXPECT_EQ(rowSizes[i], e.rowSize) << i;
        }
        EXPECT_EQ(total, c.total);
        // Each output is optional.
        UINT64 totalOnly = 0;
        // Passing null for the three arrays must still produce the same total.
        device->GetCopyableFootprints(&c.desc, c.first, n, c.base, nullptr, nullptr, nullptr, &totalOnly);
        EXPECT_EQ(totalOnly, c.total);
    }
}

// The texture has only one subresource, so asking for subresource 1 is out of range. The total and
// the layout offset are then filled with all ones.
TEST_F(Footprints, OutOfRangeSubresourcesGiveAllOnes)
{
    D3D12_RESOURCE_DESC desc = Tex(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM, 16, 16, 1, 1);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
    UINT64 total = 0;
    device->GetCopyableFootprints(&desc, 1, 1, 0, &layout, nullptr, nullptr, &total);
    EXPECT_EQ(total, ~UINT64(0));
    EXPECT_EQ(layout.Offset, ~UINT64(0));
}

} // namespace
