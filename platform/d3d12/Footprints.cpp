/*
 * Computes D3D12 copy layouts of buffers and textures. Mip count, array layers and subresource
 * count come from the description, and a subresource index splits into mip first, then layer, then
 * plane. GetCopyableFootprints walks the requested subresources, placing each at the next
 * placement-aligned offset with row-pitch-aligned rows. Depth-stencil formats split into a 4-byte
 * depth plane and a 1-byte stencil plane; every other format takes its block geometry from the
 * format table. Any request it cannot lay out fills every non-null output with all-ones.
 */
#include "d3d12/Footprints.h"
#include "d3d12/Formats.h"

#include <algorithm>
#include <bit>

namespace platform::d3d12 {
namespace {

struct PlaneFormat {
    DXGI_FORMAT format;
    // Bytes in one texel block.
    UINT bytesPerBlock;
    // Texels along each side of a block.
    UINT blockSize;
};

// Depth-stencil formats copy as two planes: depth as 32-bit texels, stencil
// as bytes.
bool PlaneFormatOf(DXGI_FORMAT format, UINT plane, PlaneFormat* out)
{
    // Two-plane formats do not consult the format table: plane 0 is depth and any other plane is
    // stencil.
    if (PlaneCount(format) == 2) {
        *out = plane == 0 ? PlaneFormat{DXGI_FORMAT_R32_TYPELESS, 4, 1} : PlaneFormat{DXGI_FORMAT_R8_TYPELESS, 1, 1};
        return true;
    }
    const FormatInfo* info = GetFormatInfo(format);
    // Single-plane formats have only plane 0. An unknown format returns false, and the caller
    // fills the outputs as invalid.
    if (!info || plane != 0)
        return false;
    *out = PlaneFormat{format, info->bytesPerBlock, info->blockSize};
    return true;
}

void FillInvalid(UINT count, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* numRows, UINT64* rowSizes,
                 UINT64* totalBytes)
{
    // Only the non-null arrays are written, count entries each.
    for (UINT i = 0; i < count; ++i) {
        if (layouts) {
            layouts[i].Offset = ~UINT64(0);
            layouts[i].Footprint = {DXGI_FORMAT_UNKNOWN, ~0u, ~0u, ~0u, ~0u};
        }
        if (numRows)
            numRows[i] = ~0u;
        if (rowSizes)
            rowSizes[i] = ~UINT64(0);
    }
    if (totalBytes)
        *totalBytes = ~UINT64(0);
}

} // namespace

UINT16 ResolvedMipLevels(const D3D12_RESOURCE_DESC& desc)
{
    // An explicit count is used as given. Buffers always have one level.
    if (desc.MipLevels != 0 || desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
        return desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? 1 : desc.MipLevels;
    UINT64 largest = desc.Width;
    largest = std::max<UINT64>(largest, desc.Height);
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D)
        largest = std::max<UINT64>(largest, desc.DepthOrArraySize);
    // The full chain has bit_width(largest) levels. For example, 1920x1080 gives bit_width(1920) =
    // 11 levels (1920, 960, …, 3, 1). Zero dimensions clamp to 1, giving one level.
    return UINT16(std::bit_width(std::max<UINT64>(largest, 1)));
}

UINT ArrayLayers(const D3D12_RESOURCE_DESC& desc)
{
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D || desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
        return 1;
    // A DepthOrArraySize of 0 counts as one layer.
    return std::max<UINT>(desc.DepthOrArraySize, 1);
}

UINT SubresourceCount(const D3D12_RESOURCE_DESC& desc)
{
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
        return 1;
    // For example, 3 mips, 4 layers and a depth-stencil format give 3 × 4 × 2 = 24 subresources.
    return ResolvedMipLevels(desc) * ArrayLayers(desc) * PlaneCount(desc.Format);
}

Subresource DecomposeSubresource(const D3D12_RESOURCE_DESC& desc, UINT index)
{
    UINT mips = ResolvedMipLevels(desc);
    UINT layers = ArrayLayers(desc);
    // With 3 mips and 4 layers, index 17 gives mip 17 % 3 = 2, layer (17 / 3) % 4 = 1 and plane 17
    // / 12 = 1.
    return Subresource{index % mips, (index / mips) % layers, index / (mips * layers)};
}

void GetCopyableFootprints(const D3D12_RESOURCE_DESC& desc, UINT firstSubresource, UINT numSubresources,
                           UINT64 baseOffset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* numRows,
                           UINT64* rowSizes, UINT64* totalBytes)
{
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        // A buffer has exactly one subresource, so any other range is invalid.
        if (firstSubresource != 0 || numSubresources != 1)
            return FillInvalid(numSubresources, layouts, numRows, rowSizes, totalBytes);
        if (layouts) {
            layouts[0].Offset = baseOffset;
            // A buffer is one row of Width bytes. For Width 1000, RowPitch is 1024 while the row
            // size and total stay 1000.
            layouts[0].Footprint = {DXGI_FORMAT_UNKNOWN, UINT(desc.Width), 1, 1,
                                    UINT(AlignUp(desc.Width, kRowPitchAlignment))};
        }
        if (numRows)
            numRows[0] = 1;
        if (rowSizes)
            rowSizes[0] = desc.Width;
        if (totalBytes)
            *totalBytes = desc.Width;
        return;
    }
    UINT count = SubresourceCount(desc);
    // The first test keeps count - firstSubresource from wrapping. Subtracting, rather than adding
    // first and num, also avoids overflow. For example, count 24, first 20 and num 5 is rejected
    // because 5 > 4.
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_UNKNOWN || firstSubresource > count ||
        numSubresources > count - firstSubresource)
        return FillInvalid(numSubresources, layouts, numRows, rowSizes, totalBytes);

    UINT64 running = 0;
    for (UINT i = 0; i < numSubresources; ++i) {
        Subresource sub = DecomposeSubresource(desc, firstSubresource + i);
        PlaneFormat plane;
        if (!PlaneFormatOf(desc.Format, sub.plane, &plane))
            return FillInvalid(numSubresources, layouts, numRows, rowSizes, totalBytes);
        // Each mip halves every dimension down to a minimum of 1.
        UINT width = std::max<UINT>(1, UINT(desc.Width >> sub.mip));
        UINT height = std::max<UINT>(1, desc.Height >> sub.mip);
        UINT depth = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D
                         ? std::max<UINT>(1, desc.DepthOrArraySize >> sub.mip) : 1;
        // Partial blocks round up. A width of 10 with 4-texel blocks gives 3 blocks, and the
        // reported footprint width becomes 12.
        UINT blocksWide = (width + plane.blockSize - 1) / plane.blockSize;
        UINT rows = (height + plane.blockSize - 1) / plane.blockSize;
        UINT64 rowSize = UINT64(blocksWide) * plane.bytesPerBlock;
        // For example, 100 texels of 4-byte blocks give a row size of 400 and a pitch of 512.
        UINT64 rowPitch = AlignUp(rowSize, kRowPitchAlignment);

        // Each subresource starts at a 512-byte multiple past baseOffset. With 10 such rows at
        // depth 1, the next subresource starts at AlignUp(512 × 9 + 400, 512) = 5120.
        running = AlignUp(running, kPlacementAlignment);
        if (layouts) {
            layouts[i].Offset = baseOffset + running;
            layouts[i].Footprint = {plane.format, blocksWide * plane.blockSize, rows * plane.blockSize, depth,
                                    UINT(rowPitch)};
        }
        if (numRows)
            numRows[i] = rows;
        if (rowSizes)
            rowSizes[i] = rowSize;
        // The last row of the last slice is not padded.
        running += rowPitch * (UINT64(rows) * depth - 1) + rowSize;
    }
    // The total is measured from baseOffset, not from zero, and ends at the last byte of the final
    // subresource with no trailing padding.
    if (totalBytes)
        *totalBytes = running;
}

} // namespace platform::d3d12
