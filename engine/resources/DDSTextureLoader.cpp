/*
 * Turns a DDS file held in memory into a default-heap Direct3D 12 texture with a shader-resource
 * view and uploaded contents. LoadDdsFromMemory checks the magic and header sizes and copies the
 * optional DX10 extension. CreateDdsTexture then reads a DdsLayout from either header form, bounds
 * it with CheckLimits and the device's format support, and has BuildDdsSubresources lay one
 * D3D12_SUBRESOURCE_DATA per kept level and slice over the pixel bytes. CreateDdsResource makes
 * the resource in COPY_DEST with its view, and UploadDdsSubresources copies the records in; if
 * creation fails and the caller set no size cap, the records are rebuilt under a fallback cap and
 * creation is tried once more. Byte sizes from the header are computed in 64 bits with
 * overflow-checked products and compared with the bytes remaining before any record points at
 * them.
 */
#include "engine/resources/DDSTextureLoader.h"

#include <d3dx12.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "engine/graphics/CommandRecorder.h"
#include "engine/resources/GpuResource.h"

namespace {

constexpr uint32_t kDdsMagic = 0x20534444; // "DDS "
constexpr size_t kMagicSize = sizeof(uint32_t);
// Pixel data starts right after the magic and the 124-byte header, 128 bytes in, or 20 bytes
// further at 148 when the DX10 extension follows.
constexpr size_t kLegacyDataOffset = kMagicSize + sizeof(DdsHeader);
constexpr size_t kDx10DataOffset = kLegacyDataOffset + sizeof(DdsHeaderDxt10);
// Value required in the pixel format's own size field; LoadDdsFromMemory rejects any other.
constexpr uint32_t kPixelFormatSize = 32;

// The height bit is consulted only for 1D textures; the volume bit selects a 3D texture in legacy
// headers and must be present for DX10 3D textures.
constexpr uint32_t kHeaderFlagHeight = 0x2;
constexpr uint32_t kHeaderFlagVolume = 0x800000;

// Pixel-format flag bits, tested by DxgiFormatFromDdsPixelFormat in the order RGB, luminance,
// alpha, FourCC.
constexpr uint32_t kPixelFormatFourCC = 0x4;
constexpr uint32_t kPixelFormatRgb = 0x40;
constexpr uint32_t kPixelFormatLuminance = 0x20000;
constexpr uint32_t kPixelFormatAlpha = 0x2;

// A legacy cube map must set every bit of kCaps2AllFaces; a cube with only some faces is refused.
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFE00;
constexpr uint32_t kDx10MiscTextureCube = 0x4;
constexpr uint32_t kDx10AlphaModeMask = 0x7;
constexpr uint32_t kCubeFaces = 6;

// Larger chains and sizes are beyond what Direct3D 12 creates.
constexpr uint32_t kMaxMipLevels = D3D12_REQ_MIP_LEVELS;
constexpr uint32_t kMax1DArraySize = D3D12_REQ_TEXTURE1D_ARRAY_AXIS_DIMENSION;
constexpr uint32_t kMax1DWidth = D3D12_REQ_TEXTURE1D_U_DIMENSION;
constexpr uint32_t kMax2DArraySize = D3D12_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION;
constexpr uint32_t kMax2DSize = D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION;
constexpr uint32_t kMax3DSize = D3D12_REQ_TEXTURE3D_U_V_OR_W_DIMENSION;
// Sizes of the second attempt when the full chain could not be created.
constexpr size_t kFallbackMaxSize3D = 2048;
constexpr size_t kFallbackMaxSize = 8192;

// Debug names given to textures, chosen by whether the texture is 3D.
constexpr wchar_t kDebugName[] = L"DDSTextureLoader";
constexpr wchar_t kDebugName3D[] = L"DDS Texture (3D)";

// Packs four characters with the first in the lowest byte, the order in which they sit in the
// little-endian file.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Exact match on all four masks, so an alpha mask where 0 is expected fails the test.
bool HasMasks(const DdsPixelFormat& pf, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return pf.rBitMask == r && pf.gBitMask == g && pf.bBitMask == b && pf.aBitMask == a;
}

// Only 32- and 16-bit layouts whose masks match a listed pattern exactly get a format; any other
// bit count or mask set gives DXGI_FORMAT_UNKNOWN. B8G8R8A8 and B8G8R8X8 differ only by the alpha
// mask.
DXGI_FORMAT FormatFromRgbMasks(const DdsPixelFormat& pf)
{
    if (pf.rgbBitCount == 32) {
        if (HasMasks(pf, 0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000))
            return DXGI_FORMAT_R8G8B8A8_UNORM;
        if (HasMasks(pf, 0x0000ffff, 0xffff0000, 0, 0))
            return DXGI_FORMAT_R16G16_UNORM;
        if (HasMasks(pf, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000))
            return DXGI_FORMAT_B8G8R8A8_UNORM;
        if (HasMasks(pf, 0x00ff0000, 0x0000ff00, 0x000000ff, 0))
            return DXGI_FORMAT_B8G8R8X8_UNORM;
        if (HasMasks(pf, 0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000))
            return DXGI_FORMAT_R10G10B10A2_UNORM;
        if (HasMasks(pf, 0xffffffff, 0, 0, 0))
            return DXGI_FORMAT_R32_FLOAT;
    } else if (pf.rgbBitCount == 16) {
        if (HasMasks(pf, 0x7c00, 0x03e0, 0x001f, 0x8000))
            return DXGI_FORMAT_B5G5R5A1_UNORM;
        if (HasMasks(pf, 0xf800, 0x07e0, 0x001f, 0))
            return DXGI_FORMAT_B5G6R5_UNORM;
        if (HasMasks(pf, 0x0f00, 0x00f0, 0x000f, 0xf000))
            return DXGI_FORMAT_B4G4R4A4_UNORM;
    }
    return DXGI_FORMAT_UNKNOWN;
}

// Eight bits map to one channel; sixteen bits map to one 16-bit channel, or to two 8-bit channels
// when the high byte is the alpha mask.
DXGI_FORMAT FormatFromLuminanceMasks(const DdsPixelFormat& pf)
{
    if (pf.rgbBitCount == 8 && HasMasks(pf, 0xff, 0, 0, 0))
        return DXGI_FORMAT_R8_UNORM;
    if (pf.rgbBitCount == 16 && HasMasks(pf, 0xffff, 0, 0, 0))
        return DXGI_FORMAT_R16_UNORM;
    if (pf.rgbBitCount == 16 && HasMasks(pf, 0xff, 0, 0, 0xff00))
        return DXGI_FORMAT_R8G8_UNORM;
    return DXGI_FORMAT_UNKNOWN;
}

// Linear search over the table; any code not listed gives DXGI_FORMAT_UNKNOWN, which
// ReadLegacyLayout turns into kDdsNotSupported.
DXGI_FORMAT FormatFromFourCC(uint32_t code)
{
    struct Entry {
        uint32_t code;
        DXGI_FORMAT format;
    };
    static constexpr Entry kCodes[] = {
        {MakeFourCC('D', 'X', 'T', '1'), DXGI_FORMAT_BC1_UNORM},
        {MakeFourCC('D', 'X', 'T', '2'), DXGI_FORMAT_BC2_UNORM},
        {MakeFourCC('D', 'X', 'T', '3'), DXGI_FORMAT_BC2_UNORM},
        {MakeFourCC('D', 'X', 'T', '4'), DXGI_FORMAT_BC3_UNORM},
        {MakeFourCC('D', 'X', 'T', '5'), DXGI_FORMAT_BC3_UNORM},
        {MakeFourCC('A', 'T', 'I', '1'), DXGI_FORMAT_BC4_UNORM},
        {MakeFourCC('B', 'C', '4', 'U'), DXGI_FORMAT_BC4_UNORM},
        {MakeFourCC('B', 'C', '4', 'S'), DXGI_FORMAT_BC4_SNORM},
        {MakeFourCC('A', 'T', 'I', '2'), DXGI_FORMAT_BC5_UNORM},
        {MakeFourCC('B', 'C', '5', 'U'), DXGI_FORMAT_BC5_UNORM},
        {MakeFourCC('B', 'C', '5', 'S'), DXGI_FORMAT_BC5_SNORM},
        {MakeFourCC('R', 'G', 'B', 'G'), DXGI_FORMAT_R8G8_B8G8_UNORM},
        {MakeFourCC('G', 'R', 'G', 'B'), DXGI_FORMAT_G8R8_G8B8_UNORM},
        {MakeFourCC('Y', 'U', 'Y', '2'), DXGI_FORMAT_YUY2},
        {36, DXGI_FORMAT_R16G16B16A16_UNORM},
        {110, DXGI_FORMAT_R16G16B16A16_SNORM},
        {111, DXGI_FORMAT_R16_FLOAT},
        {112, DXGI_FORMAT_R16G16_FLOAT},
        {113, DXGI_FORMAT_R16G16B16A16_FLOAT},
        {114, DXGI_FORMAT_R32_FLOAT},
        {115, DXGI_FORMAT_R32G32_FLOAT},
        {116, DXGI_FORMAT_R32G32B32A32_FLOAT},
    };
    for (const Entry& entry : kCodes)
        if (entry.code == code)
            return entry.format;
    return DXGI_FORMAT_UNKNOWN;
}

// Only the listed formats have an sRGB counterpart; any other comes back unchanged, so forceSrgb
// has no effect on it.
DXGI_FORMAT MakeSrgb(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM: return DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    case DXGI_FORMAT_BC1_UNORM: return DXGI_FORMAT_BC1_UNORM_SRGB;
    case DXGI_FORMAT_BC2_UNORM: return DXGI_FORMAT_BC2_UNORM_SRGB;
    case DXGI_FORMAT_BC3_UNORM: return DXGI_FORMAT_BC3_UNORM_SRGB;
    case DXGI_FORMAT_B8G8R8A8_UNORM: return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    case DXGI_FORMAT_B8G8R8X8_UNORM: return DXGI_FORMAT_B8G8R8X8_UNORM_SRGB;
    case DXGI_FORMAT_BC7_UNORM: return DXGI_FORMAT_BC7_UNORM_SRGB;
    default: return format;
    }
}

// Inclusive at both ends.
bool InRange(uint32_t value, uint32_t first, uint32_t last) { return value >= first && value <= last; }

// Nonzero only for the listed ranges, which GetSurfaceSize then measures in blocks of 4 × 4
// texels; 0 sends it on to the other layouts.
uint32_t BlockBytes(DXGI_FORMAT format)
{
    const uint32_t f = format;
    if (InRange(f, 70, 72) || InRange(f, 79, 81))
        return 8;
    if (InRange(f, 73, 78) || InRange(f, 82, 84) || InRange(f, 94, 99))
        return 16;
    return 0;
}

// Every product is checked: callers may pass any header values.
bool Multiply(uint64_t a, uint64_t b, uint64_t& product)
{
    // Comparing with max / a catches overflow without forming the product; a zero factor cannot
    // overflow and yields 0.
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
        return false;
    product = a * b;
    return true;
}

// Bytes in one row (one row of blocks for block formats) and in one 2D slice of a level.
struct SurfaceSize {
    uint64_t rowBytes = 0;
    uint64_t sliceBytes = 0;
};

// Fills both sizes for one level of one slice; returns false when a checked product overflows.
bool GetSurfaceSize(uint64_t width, uint64_t height, DXGI_FORMAT format, SurfaceSize& size)
{
    const uint32_t f = format;
    if (const uint32_t blockBytes = BlockBytes(format)) {
        // Rounds up to whole blocks: width 10, height 6 with 8-byte blocks gives 3 × 2 blocks, a
        // 24-byte row and a 48-byte slice. A zero side gives zero blocks.
        const uint64_t across = width > 0 ? std::max<uint64_t>(1, (width + 3) / 4) : 0;
        const uint64_t down = height > 0 ? std::max<uint64_t>(1, (height + 3) / 4) : 0;
        size.rowBytes = across * blockBytes;
        return Multiply(size.rowBytes, down, size.sliceBytes);
    }
    if (f == DXGI_FORMAT_R8G8_B8G8_UNORM || f == DXGI_FORMAT_G8R8_G8B8_UNORM || f == DXGI_FORMAT_YUY2 ||
        f == DXGI_FORMAT_Y210 || f == DXGI_FORMAT_Y216) {
        // These formats store texels in pairs, so width 5 gives 3 pairs and, at 4 bytes a pair, a
        // 12-byte row.
        const uint64_t pairBytes = (f == DXGI_FORMAT_Y210 || f == DXGI_FORMAT_Y216) ? 8 : 4;
        size.rowBytes = ((width + 1) / 2) * pairBytes;
        return Multiply(size.rowBytes, height, size.sliceBytes);
    }
    if (f == DXGI_FORMAT_NV11) {
        // The row is rounded up to a multiple of 4 bytes and the slice holds two planes of that
        // size.
        size.rowBytes = ((width + 3) / 4) * 4;
        uint64_t plane = 0;
        return Multiply(size.rowBytes, height, plane) && Multiply(plane, 2, size.sliceBytes);
    }
    if (f == DXGI_FORMAT_NV12 || f == DXGI_FORMAT_420_OPAQUE || f == DXGI_FORMAT_P010 || f == DXGI_FORMAT_P016) {
        const uint64_t pairBytes = (f == DXGI_FORMAT_P010 || f == DXGI_FORMAT_P016) ? 4 : 2;
        // A half-size plane follows the full one: width 6, height 4 with 2-byte pairs gives a
        // 6-byte row, 24 bytes for the first plane and a 36-byte slice.
        size.rowBytes = ((width + 1) / 2) * pairBytes;
        uint64_t luma = 0;
        if (!Multiply(size.rowBytes, height, luma))
            return false;
        size.sliceBytes = luma + luma / 2;
        return true;
    }
    // Bits are rounded up to whole bytes: width 3 at 24 bits per texel gives (72 + 7) / 8 = 9
    // bytes.
    size.rowBytes = (width * FormatBitsPerPixel(format) + 7) / 8;
    return Multiply(size.rowBytes, height, size.sliceBytes);
}

// Counts levels from the given size down to 1 by halving: 256 gives 9, 5 gives 3 (5, 2, 1), and 0
// or 1 gives 1.
uint32_t MipChainLength(uint32_t largest)
{
    uint32_t levels = 1;
    for (; largest > 1; largest >>= 1)
        ++levels;
    return levels;
}

// The view is made with the resource's own format, so the device must be
// able to load from it in this dimension; typeless, depth and planar video
// formats are not.
bool DeviceCanView(ID3D12Device* device, DXGI_FORMAT format, D3D12_RESOURCE_DIMENSION dimension, bool isCube)
{
    // Only the format is set here; CheckFeatureSupport writes the two support masks.
    D3D12_FEATURE_DATA_FORMAT_SUPPORT support = {format, D3D12_FORMAT_SUPPORT1_NONE, D3D12_FORMAT_SUPPORT2_NONE};
    if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support, sizeof(support))))
        return false;
    // Every needed bit must be present, so a format the device can use in 2D but not as a cube
    // fails for cube maps.
    D3D12_FORMAT_SUPPORT1 needed = D3D12_FORMAT_SUPPORT1_SHADER_LOAD;
    if (dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D)
        needed |= D3D12_FORMAT_SUPPORT1_TEXTURE1D;
    else if (dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D)
        needed |= D3D12_FORMAT_SUPPORT1_TEXTURE3D;
    else
        needed |= isCube ? D3D12_FORMAT_SUPPORT1_TEXTURECUBE : D3D12_FORMAT_SUPPORT1_TEXTURE2D;
    return (support.Support1 & needed) == needed;
}

// What the header says the texture is, before any size is trusted.
struct DdsLayout {
    // Taken from the DX10 dimension field, or set to 2D or 3D by the legacy reader.
    D3D12_RESOURCE_DIMENSION dimension = D3D12_RESOURCE_DIMENSION_UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    // 1 when the header gives 0.
    uint32_t mipCount = 0;
    // Kept in 64 bits so the cube multiplication cannot wrap before CheckLimits compares it with
    // the array limit; legacy headers leave 1 or 6.
    uint64_t arraySize = 1;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    // Set for cube maps, whose array size counts faces, six per cube.
    bool isCube = false;
};

// Fills format, array size, cube flag and dimension from the extension; width, height and depth
// must already hold the header values. 1D forces height and depth to 1, 2D forces depth to 1, 3D
// keeps the header depth.
HRESULT ReadDx10Layout(const DdsFileHeader& file, DdsLayout& layout)
{
    const DdsHeaderDxt10& dx10 = file.dx10;
    layout.arraySize = dx10.arraySize;
    // An array size of 0 describes no texture.
    if (layout.arraySize == 0)
        return kDdsInvalidData;

    // The four listed formats are refused outright, and so is any value FormatBitsPerPixel sizes
    // as 0, including values past its known range.
    layout.format = static_cast<DXGI_FORMAT>(dx10.dxgiFormat);
    switch (layout.format) {
    case DXGI_FORMAT_AI44:
    case DXGI_FORMAT_IA44:
    case DXGI_FORMAT_P8:
    case DXGI_FORMAT_A8P8:
        return kDdsNotSupported;
    default:
        if (FormatBitsPerPixel(layout.format) == 0)
            return kDdsNotSupported;
    }

    switch (dx10.resourceDimension) {
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
        // A 1D texture that declares a height must declare 1.
        if ((file.header.flags & kHeaderFlagHeight) && layout.height != 1)
            return kDdsInvalidData;
        layout.height = layout.depth = 1;
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE2D:
        if (dx10.miscFlag & kDx10MiscTextureCube) {
            layout.arraySize *= kCubeFaces; // 64 bits: no wrap before the limit check
            layout.isCube = true;
        }
        layout.depth = 1;
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE3D:
        // A 3D texture must also carry the header's volume flag and cannot be an array.
        if (!(file.header.flags & kHeaderFlagVolume))
            return kDdsInvalidData;
        if (layout.arraySize > 1)
            return kDdsNotSupported;
        break;
    default:
        return kDdsNotSupported;
    }
    layout.dimension = static_cast<D3D12_RESOURCE_DIMENSION>(dx10.resourceDimension);
    return S_OK;
}

// The legacy header has no array field, so the result is one surface, one volume, or one cube of
// six faces.
HRESULT ReadLegacyLayout(const DdsFileHeader& file, DdsLayout& layout)
{
    layout.format = DxgiFormatFromDdsPixelFormat(file.header.ddspf);
    if (layout.format == DXGI_FORMAT_UNKNOWN)
        return kDdsNotSupported;
    // The volume flag wins over the cube bits; depth stays as the header gave it.
    if (file.header.flags & kHeaderFlagVolume) {
        layout.dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
        return S_OK;
    }
    if (file.header.caps2 & kCaps2CubeMap) {
        if ((file.header.caps2 & kCaps2AllFaces) != kCaps2AllFaces)
            return kDdsNotSupported;
        layout.arraySize = kCubeFaces;
        layout.isCube = true;
    }
    layout.depth = 1;
    layout.dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    return S_OK;
}

// Support limits are checked first and return kDdsNotSupported; shape errors then return
// kDdsInvalidData. Example: 256 × 64 with 10 levels passes the limits, but MipChainLength(256) is
// 9, so it is invalid.
HRESULT CheckLimits(const DdsLayout& layout)
{
    if (layout.mipCount > kMaxMipLevels)
        return kDdsNotSupported;
    // The default branch handles 3D, the only other dimension either reader produces.
    switch (layout.dimension) {
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
        if (layout.arraySize > kMax1DArraySize || layout.width > kMax1DWidth)
            return kDdsNotSupported;
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE2D:
        if (layout.arraySize > kMax2DArraySize || layout.width > kMax2DSize || layout.height > kMax2DSize)
            return kDdsNotSupported;
        break;
    default:
        if (layout.width > kMax3DSize || layout.height > kMax3DSize || layout.depth > kMax3DSize)
            return kDdsNotSupported;
        break;
    }
    // A level of no texels, or more levels than halving reaches 1 × 1, is a
    // header that describes no texture.
    if (layout.width == 0 || layout.height == 0 || layout.depth == 0)
        return kDdsInvalidData;
    // The longest side sets how many levels halving can reach.
    if (layout.mipCount > MipChainLength(std::max({layout.width, layout.height, layout.depth})))
        return kDdsInvalidData;
    return S_OK;
}

} // namespace

// Bits per texel by numeric format value; tests run in order, so a value matched earlier never
// reaches a later range. Ranges that BlockBytes measures as 8-byte blocks report 4 bits and
// 16-byte ones 8 bits, the block's bytes spread over its 16 texels.
uint32_t FormatBitsPerPixel(DXGI_FORMAT format)
{
    const uint32_t f = format;
    if (InRange(f, 1, 4))
        return 128;
    if (InRange(f, 5, 8))
        return 96;
    if (InRange(f, 9, 22) || f == 102 || f == 108 || f == 109)
        return 64;
    if (InRange(f, 48, 59) || f == 85 || f == 86 || f == 114 || f == 115)
        return 16;
    if (InRange(f, 60, 65) || InRange(f, 73, 78) || InRange(f, 82, 84) || InRange(f, 94, 99) || InRange(f, 111, 113))
        return 8;
    if (InRange(f, 70, 72) || InRange(f, 79, 81))
        return 4;
    if (f == 66)
        return 1;
    if (f == 103 || f == 106 || f == 110)
        return 12;
    if (f == 104 || f == 105)
        return 24;
    // Any other value from 1 to 115 counts as 32 bits; 0 and values above 115 give 0, which
    // ReadDx10Layout treats as unsupported.
    if (InRange(f, 1, 115))
        return 32;
    return 0;
}

// A header with several flag bits takes the first match in this order; one with none of them gives
// DXGI_FORMAT_UNKNOWN.
DXGI_FORMAT DxgiFormatFromDdsPixelFormat(const DdsPixelFormat& pf)
{
    if (pf.flags & kPixelFormatRgb)
        return FormatFromRgbMasks(pf);
    if (pf.flags & kPixelFormatLuminance)
        return FormatFromLuminanceMasks(pf);
    if (pf.flags & kPixelFormatAlpha)
        return pf.rgbBitCount == 8 ? DXGI_FORMAT_A8_UNORM : DXGI_FORMAT_UNKNOWN;
    if (pf.flags & kPixelFormatFourCC)
        return FormatFromFourCC(pf.fourCC);
    return DXGI_FORMAT_UNKNOWN;
}

// Only FourCC headers carry an alpha mode: the DX10 extension's low three bits of miscFlags2 when
// they are 1 to 4, or premultiplied for DXT2 and DXT4; everything else is unknown.
DdsAlphaModeValue DdsAlphaMode(const DdsFileHeader& file)
{
    const DdsPixelFormat& pf = file.header.ddspf;
    if (!(pf.flags & kPixelFormatFourCC))
        return kDdsAlphaModeUnknown;
    if (pf.fourCC == MakeFourCC('D', 'X', '1', '0')) {
        if (!file.hasDx10)
            return kDdsAlphaModeUnknown;
        const uint32_t mode = file.dx10.miscFlags2 & kDx10AlphaModeMask;
        return InRange(mode, kDdsAlphaModeStraight, kDdsAlphaModeCustom) ? static_cast<DdsAlphaModeValue>(mode)
                                                                        : kDdsAlphaModeUnknown;
    }
    if (pf.fourCC == MakeFourCC('D', 'X', 'T', '2') || pf.fourCC == MakeFourCC('D', 'X', 'T', '4'))
        return kDdsAlphaModePremultiplied;
    return kDdsAlphaModeUnknown;
}

// Walks slices outermost and levels within, advancing the offset by each level's full size whether
// or not it is kept, so dropped levels still consume their bytes. outWidth, outHeight and outDepth
// take the first kept level; skipMip counts the levels dropped from slice 0, which every slice
// repeats because all slices share sizes.
HRESULT BuildDdsSubresources(uint32_t width, uint32_t height, uint32_t depth, uint32_t mipCount,
                             uint32_t arraySize, DXGI_FORMAT format, size_t maxSize, size_t bitSize,
                             const uint8_t* bitData, uint32_t& outWidth, uint32_t& outHeight,
                             uint32_t& outDepth, uint32_t& skipMip, D3D12_SUBRESOURCE_DATA* records)
{
    if (!bitData || !records)
        return E_POINTER;
    // Reset first so a failed call leaves zeros.
    outWidth = outHeight = outDepth = skipMip = 0;

    uint64_t offset = 0;
    uint32_t recordCount = 0;
    for (uint32_t slice = 0; slice < arraySize; ++slice) {
        uint32_t w = width, h = height, d = depth;
        for (uint32_t mip = 0; mip < mipCount; ++mip) {
            SurfaceSize size;
            uint64_t levelBytes = 0;
            // Checked against what is left before any record points there.
            if (!GetSurfaceSize(w, h, format, size) || !Multiply(size.sliceBytes, d, levelBytes) ||
                levelBytes > bitSize - offset ||
                size.sliceBytes > static_cast<uint64_t>(std::numeric_limits<LONG_PTR>::max()))
                return kDdsEndOfFile;

            // A single-level texture is kept whatever its size. Example: 4096 × 4096 with 13
            // levels and maxSize 2048 drops level 0, leaving skipMip 1, outWidth 2048 and 12
            // records per slice.
            if (mipCount <= 1 || maxSize == 0 || (w <= maxSize && h <= maxSize && d <= maxSize)) {
                if (outWidth == 0) {
                    outWidth = w;
                    outHeight = h;
                    outDepth = d;
                }
                D3D12_SUBRESOURCE_DATA& record = records[recordCount++];
                record.pData = bitData + offset;
                record.RowPitch = static_cast<LONG_PTR>(size.rowBytes);
                record.SlicePitch = static_cast<LONG_PTR>(size.sliceBytes);
            } else if (slice == 0) {
                ++skipMip;
            }
            offset += levelBytes;
            // Each side stops at 1 independently: 8 × 2 runs 8 × 2, 4 × 1, 2 × 1, 1 × 1.
            w = std::max(w / 2, 1u);
            h = std::max(h / 2, 1u);
            d = std::max(d / 2, 1u);
        }
    }
    // E_FAIL when no record was written, for example when every level exceeds maxSize.
    return recordCount > 0 ? S_OK : E_FAIL;
}

// Creates a committed default-heap texture in COPY_DEST state, ready for the upload, and writes a
// shader-resource view of matching format and dimension to textureView. On failure *texture is
// left untouched.
HRESULT CreateDdsResource(ID3D12Device* device, D3D12_RESOURCE_DIMENSION dimension, uint32_t width,
                          uint32_t height, uint32_t depth, uint32_t mipCount, uint32_t arraySize,
                          DXGI_FORMAT format, bool forceSrgb, bool isCube, ID3D12Resource** texture,
                          D3D12_CPU_DESCRIPTOR_HANDLE textureView)
{
    if (!device)
        return E_POINTER;
    // Resource and view both take the sRGB format, the same one CreateDdsTexture checked with
    // DeviceCanView.
    if (forceSrgb)
        format = MakeSrgb(format);

    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = dimension;
    desc.Alignment = 0;
    desc.Width = width;
    desc.Height = height;
    // 3D textures put depth here, others the array size; on the CreateDdsTexture path CheckLimits
    // keeps both within 16 bits.
    desc.DepthOrArraySize = static_cast<UINT16>(dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? depth : arraySize);
    desc.MipLevels = static_cast<UINT16>(mipCount);
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = D3D12_RESOURCE_FLAG_NONE;

    const CD3DX12_HEAP_PROPERTIES defaultHeap(D3D12_HEAP_TYPE_DEFAULT);
    ID3D12Resource* resource = nullptr;
    const HRESULT hr = device->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &desc,
                                                       D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                       IID_PPV_ARGS(&resource));
    if (FAILED(hr))
        return hr;

    D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = format;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // A count of 0 becomes -1, which a view reads as every level from the most detailed down.
    const UINT viewMips = mipCount > 0 ? mipCount : static_cast<UINT>(-1);
    switch (dimension) {
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
        if (arraySize > 1) {
            view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1DARRAY;
            view.Texture1DArray.MipLevels = viewMips;
            view.Texture1DArray.ArraySize = arraySize;
        } else {
            view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
            view.Texture1D.MipLevels = viewMips;
        }
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE2D:
        // More than six faces means several cubes: an array size of 12 becomes two cubes.
        if (isCube && arraySize > kCubeFaces) {
            view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
            view.TextureCubeArray.MipLevels = viewMips;
            view.TextureCubeArray.NumCubes = arraySize / kCubeFaces;
        } else if (isCube) {
            view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
            view.TextureCube.MipLevels = viewMips;
        } else if (arraySize > 1) {
            view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
            view.Texture2DArray.MipLevels = viewMips;
            view.Texture2DArray.ArraySize = arraySize;
        } else {
            view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            view.Texture2D.MipLevels = viewMips;
        }
        break;
    default:
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
        view.Texture3D.MipLevels = viewMips;
        break;
    }
    device->CreateShaderResourceView(resource, &view, textureView);

    // Without an out pointer the resource is named and its reference released.
    if (texture) {
        *texture = resource;
    } else {
        resource->SetName(dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? kDebugName3D : kDebugName);
        resource->Release();
    }
    return S_OK;
}

bool UploadDdsSubresources(ID3D12Resource* texture, uint32_t recordCount, const D3D12_SUBRESOURCE_DATA* records)
{
    // The wrapper holds a reference of its own for the length of the upload.
    GpuResource destination(texture, D3D12_RESOURCE_STATE_COPY_DEST);
    // A false result makes CreateDdsTexture release the texture and return E_FAIL.
    return CommandRecorder::UploadTexture(destination, recordCount, records);
}

// Validates the header before touching the data: layout, limits and device support first, then the
// records, the resource and the upload.
HRESULT CreateDdsTexture(ID3D12Device* device, const DdsFileHeader& file, const uint8_t* bitData,
                         size_t bitSize, size_t maxSize, bool forceSrgb, ID3D12Resource** texture,
                         D3D12_CPU_DESCRIPTOR_HANDLE textureView)
{
    if (texture)
        *texture = nullptr;
    if (!device)
        return E_POINTER;

    DdsLayout layout;
    layout.width = file.header.width;
    layout.height = file.header.height;
    layout.depth = file.header.depth;
    // A mip count of 0 in the header means one level.
    layout.mipCount = file.header.mipMapCount ? file.header.mipMapCount : 1;

    HRESULT hr = file.hasDx10 ? ReadDx10Layout(file, layout) : ReadLegacyLayout(file, layout);
    if (FAILED(hr))
        return hr;
    hr = CheckLimits(layout);
    if (FAILED(hr))
        return hr;
    // Support is tested on the format the view will use, the sRGB one when forced.
    if (!DeviceCanView(device, forceSrgb ? MakeSrgb(layout.format) : layout.format, layout.dimension,
                       layout.isCube))
        return kDdsNotSupported;

    // The narrowing is lossless because CheckLimits has already bounded the array size.
    const uint32_t arraySize = static_cast<uint32_t>(layout.arraySize);
    // Non-throwing allocation, so failure becomes E_OUTOFMEMORY instead of an exception.
    std::unique_ptr<D3D12_SUBRESOURCE_DATA[]> records(
        new (std::nothrow) D3D12_SUBRESOURCE_DATA[size_t(layout.mipCount) * arraySize]);
    if (!records)
        return E_OUTOFMEMORY;

    uint32_t width = 0, height = 0, depth = 0, skipMip = 0;
    hr = BuildDdsSubresources(layout.width, layout.height, layout.depth, layout.mipCount, arraySize, layout.format,
                              maxSize, bitSize, bitData, width, height, depth, skipMip, records.get());
    if (FAILED(hr))
        return hr;

    ID3D12Resource* resource = nullptr;
    // The resource holds only the kept levels: the header's count minus those dropped above
    // maxSize.
    hr = CreateDdsResource(device, layout.dimension, width, height, depth, layout.mipCount - skipMip, arraySize,
                           layout.format, forceSrgb, layout.isCube, &resource, textureView);
    // Retried only when the caller set no cap and smaller levels exist; the rebuild overwrites the
    // records, sizes and skipMip.
    if (FAILED(hr) && maxSize == 0 && layout.mipCount > 1) {
        // Too large for the device: try again without the biggest levels.
        const size_t fallback =
            layout.dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? kFallbackMaxSize3D : kFallbackMaxSize;
        hr = BuildDdsSubresources(layout.width, layout.height, layout.depth, layout.mipCount, arraySize,
                                  layout.format, fallback, bitSize, bitData, width, height, depth, skipMip,
                                  records.get());
        if (SUCCEEDED(hr))
            hr = CreateDdsResource(device, layout.dimension, width, height, depth, layout.mipCount - skipMip,
                                   arraySize, layout.format, forceSrgb, layout.isCube, &resource, textureView);
    }
    if (FAILED(hr))
        return hr;

    // A texture whose data never arrived would be reported as loaded.
    if (!UploadDdsSubresources(resource, (layout.mipCount - skipMip) * arraySize, records.get())) {
        // The new reference is dropped before failing, so *texture stays null.
        resource->Release();
        return E_FAIL;
    }
    if (texture) {
        *texture = resource;
    } else {
        resource->SetName(layout.dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? kDebugName3D : kDebugName);
        resource->Release();
    }
    return S_OK;
}

// Outputs are cleared first so every failure leaves a null texture and an unknown alpha mode.
HRESULT LoadDdsFromMemory(ID3D12Device* device, const uint8_t* ddsData, size_t ddsDataSize, size_t maxSize,
                          bool forceSrgb, ID3D12Resource** texture, D3D12_CPU_DESCRIPTOR_HANDLE textureView,
                          DdsAlphaModeValue* alphaMode)
{
    if (texture)
        *texture = nullptr;
    if (alphaMode)
        *alphaMode = kDdsAlphaModeUnknown;
    if (!device || !ddsData)
        return E_INVALIDARG;

    // Too short to hold the magic and the header.
    if (ddsDataSize < kLegacyDataOffset)
        return E_FAIL;
    uint32_t magic = 0;
    DdsFileHeader file = {};
    // Copied out of the byte buffer, so ddsData needs no particular alignment.
    std::memcpy(&magic, ddsData, sizeof(magic));
    std::memcpy(&file.header, ddsData + kMagicSize, sizeof(file.header));
    if (magic != kDdsMagic || file.header.size != sizeof(DdsHeader) || file.header.ddspf.size != kPixelFormatSize)
        return E_FAIL;

    size_t offset = kLegacyDataOffset;
    // The extension is read only when the FourCC flag is set and the code is DX10; the file must
    // then hold at least 148 bytes.
    if ((file.header.ddspf.flags & kPixelFormatFourCC) && file.header.ddspf.fourCC == MakeFourCC('D', 'X', '1', '0')) {
        if (ddsDataSize < kDx10DataOffset)
            return E_FAIL;
        std::memcpy(&file.dx10, ddsData + kLegacyDataOffset, sizeof(file.dx10));
        file.hasDx10 = true;
        offset = kDx10DataOffset;
    }

    // bitSize counts only the bytes after the headers, so BuildDdsSubresources bounds every level
    // by the data actually present.
    const HRESULT hr = CreateDdsTexture(device, file, ddsData + offset, ddsDataSize - offset, maxSize, forceSrgb,
                                        texture, textureView);
    if (FAILED(hr))
        return hr;
    // The caller's texture is named kDebugName here, whatever its dimension.
    if (texture && *texture)
        (*texture)->SetName(kDebugName);
    // The alpha mode is reported only after the texture was made.
    if (alphaMode)
        *alphaMode = DdsAlphaMode(file);
    return S_OK;
}
