// Resources: zero contents, clears read back through placed footprints,
// copies between textures, GPU virtual addresses and deferred release.
#include "D3D12TestDevice.h"

#include "d3d12/Device.h"
#include "d3d12/Resource.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Adds no members of its own, so every test below works through the device and helpers of
// D3D12Test.
class Resources : public D3D12Test {};

// Clamps each channel to [0, 1], scales it to the channel's maximum and rounds half away from
// zero. Red goes in bits 0-9, green in 10-19, blue in 20-29 and alpha in the top two bits, whose
// maximum is 3. For the background {0.25, 0.5, 0.75, 1}: 255.75 becomes 256, 511.5 becomes 512,
// 767.25 becomes 767, and alpha is 3. The patch's alpha of 0.34 gives 1.02, which rounds to 1.
uint32_t PackR10G10B10A2(const float c[4])
{
    auto q = [](float v, float max) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * max)); };
    return q(c[0], 1023) | q(c[1], 1023) << 10 | q(c[2], 1023) << 20 | q(c[3], 3) << 30;
}

// Expects a 4-byte texel format and data that starts at byte 0 of the vector, since the
// footprint's Offset is not added. Rows are stepped by RowPitch and not by width times 4, so row
// padding is skipped. memcpy avoids an unaligned 32-bit load.
uint32_t Texel32(const std::vector<uint8_t>& bytes, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& fp, UINT x, UINT y)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + size_t(y) * fp.Footprint.RowPitch + x * 4, 4);
    return value;
}

// Returns true for an empty vector as well.
bool AllZero(const std::vector<uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

TEST_F(Resources, NewBuffersReadAsZero)
{
    // 65548 bytes, just past 64 KiB, so the size is not a multiple of the 64 KiB placement
    // alignment and a partial last page is checked too.
    constexpr UINT64 kBytes = 65536 + 12;
    // Dirty memory first, so that a reused allocation would show.
    {
        std::vector<uint8_t> junk(kBytes, 0xAB);
        ComPtr<ID3D12Resource> upload = Upload(junk.data(), kBytes);
        // Both buffers are released when the scope closes, so their memory is free before fresh is
        // created.
        ComPtr<ID3D12Resource> dirty = Buffer(D3D12_HEAP_TYPE_DEFAULT, kBytes);
        Run([&](ID3D12GraphicsCommandList* list) { list->CopyBufferRegion(dirty.Get(), 0, upload.Get(), 0, kBytes); });
    }
    // Created only after dirty's release: if its memory were handed on without clearing, the 0xAB
    // bytes would show here.
    ComPtr<ID3D12Resource> fresh = Buffer(D3D12_HEAP_TYPE_DEFAULT, kBytes);
    // A default-heap buffer cannot be mapped by the CPU in D3D12, so it is read through a separate
    // path from the mappable heaps below.
    EXPECT_TRUE(AllZero(ReadDefaultBuffer(fresh.Get(), kBytes)));
    for (D3D12_HEAP_TYPE heap : {D3D12_HEAP_TYPE_UPLOAD, D3D12_HEAP_TYPE_READBACK}) {
        ComPtr<ID3D12Resource> mapped = Buffer(heap, kBytes);
        // Streaming heap puts the enum's numeric value in the failure message, telling the upload
        // case from the readback case.
        EXPECT_TRUE(AllZero(ReadBuffer(mapped.Get(), kBytes))) << heap;
    }
}

// depthOrArray is the depth for a 3D texture and the array size otherwise. A mips of 0 asks D3D12
// for the full chain, which is why the loop below takes the mip count from GetDesc rather than
// from the case.
struct ZeroCase {
    const char* name;
    D3D12_RESOURCE_DIMENSION dimension;
    DXGI_FORMAT format;
    UINT width, height;
    UINT16 depthOrArray, mips;
    D3D12_RESOURCE_FLAGS flags;
};

TEST_F(Resources, NewTexturesReadAsZero)
{
    // Odd sizes and block formats are mixed in on purpose: 37x20 with a full chain gives 6 mips
    // (37, 18, 9, 4, 2, 1), and BC1 at 20x12 is 5x3 blocks.
    const ZeroCase cases[] = {
        {"rgba8 mips", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM, 37, 20, 1, 0,
         D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET},
        {"r11g11b10 array", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R11G11B10_FLOAT, 16, 16, 3, 2,
         D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS},
        {"bc1", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_BC1_UNORM, 20, 12, 1, 0, D3D12_RESOURCE_FLAG_NONE},
        {"bc7 cube", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_BC7_UNORM_SRGB, 8, 8, 6, 1,
         D3D12_RESOURCE_FLAG_NONE},
        {"depth", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_D32_FLOAT, 24, 8, 1, 1,
         D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL},
        {"volume", D3D12_RESOURCE_DIMENSION_TEXTURE3D, DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 4, 5, 2,
         D3D12_RESOURCE_FLAG_NONE},
        {"line", D3D12_RESOURCE_DIMENSION_TEXTURE1D, DXGI_FORMAT_R32_FLOAT, 300, 1, 2, 1, D3D12_RESOURCE_FLAG_NONE},
        // Legacy DDS pixel formats.
        {"b5g6r5", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_B5G6R5_UNORM, 6, 6, 1, 1, D3D12_RESOURCE_FLAG_NONE},
        {"b5g5r5a1", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_B5G5R5A1_UNORM, 6, 6, 1, 1,
         D3D12_RESOURCE_FLAG_NONE},
        {"b4g4r4a4", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_B4G4R4A4_UNORM, 6, 6, 1, 1,
         D3D12_RESOURCE_FLAG_NONE},
        {"a8", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_A8_UNORM, 6, 6, 1, 1, D3D12_RESOURCE_FLAG_NONE},
        {"bc6h", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_BC6H_UF16, 8, 8, 1, 1,
         D3D12_RESOURCE_FLAG_NONE},
        {"bc5 snorm", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_BC5_SNORM, 8, 8, 1, 1, D3D12_RESOURCE_FLAG_NONE},
        {"bc2 srgb", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_BC2_UNORM_SRGB, 8, 8, 1, 1,
         D3D12_RESOURCE_FLAG_NONE},
        {"r16g16b16a16 snorm target", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R16G16B16A16_SNORM, 8, 8, 1, 1,
         D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET},
        {"d32s8", D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32G8X24_TYPELESS, 8, 8, 1, 1,
         D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL},
    };
    for (const ZeroCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<ID3D12Resource> texture = Texture(c.dimension, c.format, c.width, c.height, c.depthOrArray, c.mips,
                                                 c.flags);
        ASSERT_TRUE(texture);
        D3D12_RESOURCE_DESC desc = texture->GetDesc();
        // A 3D texture keeps all of its depth slices in one subresource per mip, so only array
        // textures multiply by slices. For example, "bc7 cube" gives 1 x 6 = 6, "r11g11b10 array"
        // gives 2 x 3 = 6, "volume" gives 2 and "line" gives 1 x 2 = 2.
        UINT count = desc.MipLevels * (c.dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1 : c.depthOrArray);
        for (UINT sub = 0; sub < count; ++sub) {
            D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
            EXPECT_TRUE(AllZero(ReadSubresource(texture.Get(), sub, &fp))) << "subresource " << sub;
        }
    }
}

TEST_F(Resources, ClearedRenderTargetReadsBackAsPackedR10G10B10A2)
{
    constexpr UINT kWidth = 50, kHeight = 7; // rows of 200 bytes pad to 256
    ComPtr<ID3D12Resource> target = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R10G10B10A2_UNORM,
                                            kWidth, kHeight, 1, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    ComPtr<ID3D12DescriptorHeap> rtvs = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1);
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvs->GetCPUDescriptorHandleForHeapStart();
    // With a null view description the view takes the resource's own format and mip 0.
    device->CreateRenderTargetView(target.Get(), nullptr, rtv);

    const float background[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float patch[4] = {1.0f, 0.1f, 0.0f, 0.34f};
    // D3D12_RECT is left, top, right, bottom with exclusive right and bottom edges, so the patch
    // covers x 10..19 and y 2..4, which matches the inside test below.
    const D3D12_RECT rect{10, 2, 20, 5};
    Run([&](ID3D12GraphicsCommandList* list) {
        // The full clear must come first: the rect clear then overwrites a 10x3 patch. In the
        // other order the patch would be wiped.
        list->ClearRenderTargetView(rtv, background, 0, nullptr);
        list->ClearRenderTargetView(rtv, patch, 1, &rect);
    });
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
    std::vector<uint8_t> bytes = ReadSubresource(target.Get(), 0, &fp);
    // 50 texels of 4 bytes make 200 bytes, padded to the 256-byte pitch. Asserting this makes sure
    // Texel32's row stepping really crosses padding.
    ASSERT_EQ(fp.Footprint.RowPitch, 256u);
    for (UINT y = 0; y < kHeight; ++y) {
        for (UINT x = 0; x < kWidth; ++x) {
            bool inside = x >= 10 && x < 20 && y >= 2 && y < 5;
            // ASSERT stops at the first mismatch instead of reporting each of the 350 texels.
            ASSERT_EQ(Texel32(bytes, fp, x, y), PackR10G10B10A2(inside ? patch : background)) << x << "," << y;
        }
    }
}

TEST_F(Resources, ClearTargetsOneSubresourceOfAnArray)
{
    ComPtr<ID3D12Resource> target = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM, 16, 16,
                                            3, 2, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    ComPtr<ID3D12DescriptorHeap> rtvs = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1);
    D3D12_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
    // The fields are MipSlice, FirstArraySlice, ArraySize and PlaneSlice.
    desc.Texture2DArray = {1, 1, 1, 0}; // mip 1 of slice 1
    device->CreateRenderTargetView(target.Get(), &desc, rtvs->GetCPUDescriptorHandleForHeapStart());
    const float red[4] = {1, 0, 0, 1};
    Run([&](ID3D12GraphicsCommandList* list) {
        list->ClearRenderTargetView(rtvs->GetCPUDescriptorHandleForHeapStart(), red, 0, nullptr);
    });
    // 16x16 with 3 slices and 2 mips gives 6 subresources, and mip 1 of slice 1 is 1 + 1 x 2 = 3.
    for (UINT sub = 0; sub < 6; ++sub) {
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
        std::vector<uint8_t> bytes = ReadSubresource(target.Get(), sub, &fp);
        // Read as a little-endian word, 0xFF0000FF is bytes R=FF, G=00, B=00, A=FF.
        uint32_t expected = sub == 3 ? 0xFF0000FFu : 0u; // subresource = mip + slice * mips
        // Samples the last texel of each subresource: (15,15) on mip 0 and (7,7) on mip 1.
        EXPECT_EQ(Texel32(bytes, fp, fp.Footprint.Width - 1, fp.Footprint.Height - 1), expected) << sub;
    }
}

TEST_F(Resources, SrgbTargetOverUnormStorageEncodes)
{
    ComPtr<ID3D12Resource> target = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1,
                                            1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
                                                   D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    ComPtr<ID3D12DescriptorHeap> rtvs = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1);
    D3D12_RENDER_TARGET_VIEW_DESC desc{};
    // The view is sRGB while the resource is UNORM of the same family, so the clear value is
    // encoded on write.
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
    device->CreateRenderTargetView(target.Get(), &desc, rtvs->GetCPUDescriptorHandleForHeapStart());
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    Run([&](ID3D12GraphicsCommandList* list) {
        list->ClearRenderTargetView(rtvs->GetCPUDescriptorHandleForHeapStart(), grey, 0, nullptr);
    });
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
    std::vector<uint8_t> bytes = ReadSubresource(target.Get(), 0, &fp);
    // sRGB encoding of 0.5 is 0.7354 -> 188.
    double encoded = 1.055 * std::pow(0.5, 1 / 2.4) - 0.055;
    int expected = int(std::lround(encoded * 255));
    // bytes[0] is the red byte of texel (0,0). A tolerance of 1 allows for rounding in the
    // hardware's conversion.
    EXPECT_NEAR(bytes[0], expected, 1);
    // Alpha is never sRGB-encoded, so 1.0 stays 255.
    EXPECT_EQ(bytes[3], 255);
}

TEST_F(Resources, ClearDepthAndStencilPlanes)
{
    ComPtr<ID3D12Resource> depth = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_D32_FLOAT, 9, 5, 1, 1,
                                           D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    // The typeless resource lets a D24_UNORM_S8_UINT depth view be made over it while its planes
    // are read back separately.
    ComPtr<ID3D12Resource> packed = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R24G8_TYPELESS, 9, 5, 1,
                                            1, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    ComPtr<ID3D12DescriptorHeap> dsvs = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 2);
    D3D12_CPU_DESCRIPTOR_HANDLE first = dsvs->GetCPUDescriptorHandleForHeapStart();
    // The second descriptor sits one increment past the first. The increment differs between
    // devices, so it is queried rather than assumed.
    D3D12_CPU_DESCRIPTOR_HANDLE second{first.ptr + device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV)};
    device->CreateDepthStencilView(depth.Get(), nullptr, first);
    D3D12_DEPTH_STENCIL_VIEW_DESC desc{DXGI_FORMAT_D24_UNORM_S8_UINT, D3D12_DSV_DIMENSION_TEXTURE2D,
                                       D3D12_DSV_FLAG_NONE, {}};
    device->CreateDepthStencilView(packed.Get(), &desc, second);
    Run([&](ID3D12GraphicsCommandList* list) {
        // Only the depth flag is set, so the stencil argument of 0 is ignored.
        list->ClearDepthStencilView(first, D3D12_CLEAR_FLAG_DEPTH, 0.375f, 0, 0, nullptr);
        // Clears both planes of the packed resource, setting depth to 1.0 and stencil to 0x5A.
        list->ClearDepthStencilView(second, D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL, 1.0f, 0x5A, 0,
                                    nullptr);
    });
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
    std::vector<uint8_t> bytes = ReadSubresource(depth.Get(), 0, &fp);
    float value;
    // Row 4 at four pitches and column 8 at 32 bytes: the bottom-right texel of the 9x5 surface.
    std::memcpy(&value, bytes.data() + fp.Footprint.RowPitch * 4 + 8 * 4, 4);
    EXPECT_EQ(value, 0.375f);

    bytes = ReadSubresource(packed.Get(), 0, &fp); // plane 0: depth in 32-bit texels
    // The upper byte is masked off, so only the 24 depth bits are compared. In 24-bit UNORM, 1.0
    // is 2^24 - 1 = 0xFFFFFF.
    EXPECT_EQ(Texel32(bytes, fp, 3, 2) & 0xFFFFFF, 0xFFFFFFu);
    // With one mip and one slice, plane 1 is subresource index 1, because the plane term is plane
    // x mips x slices.
    bytes = ReadSubresource(packed.Get(), 1, &fp); // plane 1: stencil bytes
    EXPECT_EQ(fp.Footprint.Format, DXGI_FORMAT_R8_TYPELESS);
    // Texel (3,2) in rows of one byte per texel.
    EXPECT_EQ(bytes[fp.Footprint.RowPitch * 2 + 3], 0x5A);
}

TEST_F(Resources, UploadedTextureRegionsCopyBetweenTextures)
{
    constexpr UINT kSize = 8;
    ComPtr<ID3D12Resource> a = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32_UINT, kSize, kSize, 1, 1,
                                       D3D12_RESOURCE_FLAG_NONE);
    ComPtr<ID3D12Resource> b = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32_UINT, kSize, kSize, 1, 1,
                                       D3D12_RESOURCE_FLAG_NONE);
    D3D12_RESOURCE_DESC desc = a->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
    UINT64 total = 0;
    // Fills the pitch and total size of subresource 0 at base offset 0. For 8 texels of 4 bytes
    // the 32-byte rows are padded to the 256-byte pitch.
    device->GetCopyableFootprints(&desc, 0, 1, 0, &fp, nullptr, nullptr, &total);
    std::vector<uint8_t> staging(total);
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            // Each value records its own coordinates, so a misplaced texel shows where it came
            // from.
            uint32_t v = y * 100 + x;
            std::memcpy(staging.data() + y * fp.Footprint.RowPitch + x * 4, &v, 4);
        }
    ComPtr<ID3D12Resource> upload = Upload(staging.data(), total);
    Run([&](ID3D12GraphicsCommandList* list) {
        D3D12_TEXTURE_COPY_LOCATION src{upload.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
        src.PlacedFootprint = fp;
        D3D12_TEXTURE_COPY_LOCATION dstA{a.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        // The copy leaves a in COPY_DEST, which is the StateBefore of the barrier below. The
        // barrier moves a to COPY_SOURCE so that a can feed the next copy.
        list->CopyTextureRegion(&dstA, 0, 0, 0, &src, nullptr);
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition = {a.Get(), 0, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE};
        list->ResourceBarrier(1, &barrier);
        // Box (2,1)-(5,4) of a to (4,3) of b.
        D3D12_TEXTURE_COPY_LOCATION srcA{a.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        D3D12_TEXTURE_COPY_LOCATION dstB{b.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        // D3D12_BOX is left, top, front, right, bottom, back with exclusive ends, so it covers x
        // 2..4, y 1..3 and one slice.
        D3D12_BOX box{2, 1, 0, 5, 4, 1};
        // With the destination origin at (4,3), the 3x3 block lands at x 4..6 and y 3..5 of b.
        list->CopyTextureRegion(&dstB, 4, 3, 0, &srcA, &box);
    });
    // fp is overwritten with b's footprint, which has the same shape as a's.
    std::vector<uint8_t> bytes = ReadSubresource(b.Get(), 0, &fp);
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            bool inside = x >= 4 && x < 7 && y >= 3 && y < 6;
            // Maps each destination texel back to its source. For example, b's (5,4) comes from
            // a's (5-4+2, 4-3+1) = (3,2), which holds 203.
            uint32_t expected = inside ? (y - 3 + 1) * 100 + (x - 4 + 2) : 0;
            ASSERT_EQ(Texel32(bytes, fp, x, y), expected) << x << "," << y;
        }
}

TEST_F(Resources, DepthCopiesIntoAColourTextureOfTheSameSize)
{
    // The typeless storage accepts a D32_FLOAT depth view and is in the same format family as the
    // R32_FLOAT destination, so a plain texture copy between them is allowed.
    ComPtr<ID3D12Resource> depth = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32_TYPELESS, 12, 6, 1, 1,
                                           D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    ComPtr<ID3D12Resource> colour = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32_FLOAT, 12, 6, 1, 1,
                                            D3D12_RESOURCE_FLAG_NONE);
    ComPtr<ID3D12DescriptorHeap> dsvs = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1);
    D3D12_DEPTH_STENCIL_VIEW_DESC desc{DXGI_FORMAT_D32_FLOAT, D3D12_DSV_DIMENSION_TEXTURE2D, D3D12_DSV_FLAG_NONE, {}};
    device->CreateDepthStencilView(depth.Get(), &desc, dsvs->GetCPUDescriptorHandleForHeapStart());
    // Covers columns 0..5 of the 12-wide surface and all 6 rows.
    const D3D12_RECT half{0, 0, 6, 6};
    Run([&](ID3D12GraphicsCommandList* list) {
        list->ClearDepthStencilView(dsvs->GetCPUDescriptorHandleForHeapStart(), D3D12_CLEAR_FLAG_DEPTH, 0.625f, 0,
                                    0, nullptr);
        // This clear overwrites the left half of the first one. Every texel keeps the value of the
        // last clear that covered it: 0.25 on the left, 0.625 on the right.
        list->ClearDepthStencilView(dsvs->GetCPUDescriptorHandleForHeapStart(), D3D12_CLEAR_FLAG_DEPTH, 0.25f, 0, 1,
                                    &half);
        D3D12_TEXTURE_COPY_LOCATION dst{colour.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        D3D12_TEXTURE_COPY_LOCATION src{depth.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        // A null box copies the whole subresource.
        list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    });
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
    std::vector<uint8_t> bytes = ReadSubresource(colour.Get(), 0, &fp);
    for (UINT y = 0; y < 6; ++y)
        for (UINT x = 0; x < 12; ++x) {
            float value;
            std::memcpy(&value, bytes.data() + y * fp.Footprint.RowPitch + x * 4, 4);
            ASSERT_EQ(value, x < 6 ? 0.25f : 0.625f) << x << "," << y;
        }
}

TEST_F(Resources, BlockCompressedMipsRoundTripThroughFootprints)
{
    // With a full chain, 20x12 gives 5 mips (20x12, 10x6, 5x3, 2x1, 1x1), and with 2 slices the
    // loops below cover 10 subresources.
    ComPtr<ID3D12Resource> texture = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_BC7_UNORM, 20, 12, 2, 0,
                                             D3D12_RESOURCE_FLAG_NONE);
    D3D12_RESOURCE_DESC desc = texture->GetDesc();
    UINT count = desc.MipLevels * 2;
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts(count);
    std::vector<UINT> rows(count);
    std::vector<UINT64> rowSizes(count);
    UINT64 total = 0;
    // rows holds each subresource's count of block rows and rowSizes its unpadded bytes per row.
    // For mip 0 these are 3 rows of 5 blocks x 16 = 80 bytes.
    device->GetCopyableFootprints(&desc, 0, count, 0, layouts.data(), rows.data(), rowSizes.data(), &total);
    std::vector<uint8_t> blocks(total);
    // Because 37 is odd, i x 37 mod 256 runs through all 256 byte values every 256 bytes, so a
    // shifted or swapped row does not match by chance.
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 37 + 11);
    ComPtr<ID3D12Resource> upload = Upload(blocks.data(), total);
    // Sized and laid out like the upload buffer, so the same footprints serve both directions.
    ComPtr<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, total);
    Run([&](ID3D12GraphicsCommandList* list) {
        for (UINT i = 0; i < count; ++i) {
            D3D12_TEXTURE_COPY_LOCATION src{upload.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
            src.PlacedFootprint = layouts[i];
            D3D12_TEXTURE_COPY_LOCATION dst{texture.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
            // Footprints come back in subresource order, mip fastest and then slice, so footprint
            // i belongs to subresource i.
            dst.SubresourceIndex = i;
            list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        }
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        // Moves all 10 subresources in one barrier, since each was a copy destination.
        barrier.Transition = {texture.Get(), D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_DEST,
                              D3D12_RESOURCE_STATE_COPY_SOURCE};
        list->ResourceBarrier(1, &barrier);
        for (UINT i = 0; i < count; ++i) {
            D3D12_TEXTURE_COPY_LOCATION dst{readback.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
            dst.PlacedFootprint = layouts[i];
            D3D12_TEXTURE_COPY_LOCATION src{texture.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
            src.SubresourceIndex = i;
            list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        }
    });
    std::vector<uint8_t> back = ReadBuffer(readback.Get(), total);
    // Only the rows' payload is defined; the padding is not copied.
    for (UINT i = 0; i < count; ++i)
        for (UINT r = 0; r < rows[i]; ++r) {
            // Both buffers use the same layout, so the same offset is compared, and only rowSizes
            // bytes of each row are checked.
            size_t at = size_t(layouts[i].Offset + UINT64(r) * layouts[i].Footprint.RowPitch);
            ASSERT_EQ(std::memcmp(back.data() + at, blocks.data() + at, size_t(rowSizes[i])), 0)
                << "subresource " << i << " row " << r;
        }
}

TEST_F(Resources, CopyResourceCopiesEveryMipAndSlice)
{
    // Two slices and two mips give 4 subresources. Only a can be a render target, so the data is
    // cleared into a and copied into b.
    ComPtr<ID3D12Resource> a = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8, 2, 2,
                                       D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    ComPtr<ID3D12Resource> b = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8, 2, 2,
                                       D3D12_RESOURCE_FLAG_NONE);
    ComPtr<ID3D12DescriptorHeap> rtvs = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 4);
    UINT step = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    for (UINT sub = 0; sub < 4; ++sub) {
        D3D12_RENDER_TARGET_VIEW_DESC desc{};
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
        // Views subresource sub, because sub = mip + slice x 2.
        desc.Texture2DArray = {sub % 2, sub / 2, 1, 0};
        device->CreateRenderTargetView(a.Get(), &desc,
                                       D3D12_CPU_DESCRIPTOR_HANDLE{rtvs->GetCPUDescriptorHandleForHeapStart().ptr +
                                                                   sub * step});
    }
    Run([&](ID3D12GraphicsCommandList* list) {
        for (UINT sub = 0; sub < 4; ++sub) {
            // Red is 0, 0.25, 0.5 or 0.75 for each subresource, so each one holds a different
            // value.
            const float color[4] = {sub / 4.0f, 0, 1, 1};
            list->ClearRenderTargetView(
                D3D12_CPU_DESCRIPTOR_HANDLE{rtvs->GetCPUDescriptorHandleForHeapStart().ptr + sub * step}, color, 0,
                nullptr);
        }
        // CopyResource moves every subresource at once. The two textures match in size, format and
        // count.
        list->CopyResource(b.Get(), a.Get());
    });
    for (UINT sub = 0; sub < 4; ++sub) {
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
        std::vector<uint8_t> bytes = ReadSubresource(b.Get(), sub, &fp);
        // 0.25 x 255 = 63.75 gives 64, 127.5 gives 128 and 191.25 gives 191.
        EXPECT_EQ(bytes[0], uint8_t(std::lround(sub / 4.0 * 255))) << sub;
        EXPECT_EQ(bytes[2], 255) << sub;
    }
}

TEST_F(Resources, GpuAddressesMapBackToBuffers)
{
    ComPtr<ID3D12Resource> a = Buffer(D3D12_HEAP_TYPE_DEFAULT, 1000);
    ComPtr<ID3D12Resource> b = Buffer(D3D12_HEAP_TYPE_UPLOAD, 70000);
    D3D12_GPU_VIRTUAL_ADDRESS va = a->GetGPUVirtualAddress(), vb = b->GetGPUVirtualAddress();
    EXPECT_NE(va, 0u);
    // The default placement alignment is 64 KiB.
    EXPECT_EQ(va % D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT, 0u);
    EXPECT_EQ(vb % D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT, 0u);
    // The two address ranges must not overlap.
    EXPECT_TRUE(vb >= va + 1000 || va >= vb + 70000);

    // Find returns the resource whose range holds an address and writes the offset into it through
    // its second parameter.
    auto& map = platform::d3d12::ToDevice(device.Get())->Addresses();
    UINT64 offset = 0;
    // va + 999 is a's last byte.
    EXPECT_EQ(map.Find(va + 999, &offset), platform::d3d12::ToResource(a.Get()));
    EXPECT_EQ(offset, 999u);
    // This offset lies past the first 64 KiB of b, inside its 70000 bytes.
    EXPECT_EQ(map.Find(vb + 65536, &offset), platform::d3d12::ToResource(b.Get()));
    EXPECT_EQ(offset, 65536u);
    // One past a's 1000 bytes is outside a, even though placement alignment pads the allocation
    // well beyond that.
    EXPECT_EQ(map.Find(va + 1000, &offset), nullptr);
    // The address is kept before Reset so it can be looked up after the release.
    D3D12_GPU_VIRTUAL_ADDRESS gone = a->GetGPUVirtualAddress();
    a.Reset();
    EXPECT_EQ(map.Find(gone, &offset), nullptr);

    ComPtr<ID3D12Resource> texture = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8_UNORM, 4, 4, 1, 1,
                                             D3D12_RESOURCE_FLAG_NONE);
    // D3D12 reports a GPU virtual address of 0 for textures.
    EXPECT_EQ(texture->GetGPUVirtualAddress(), 0u);
}

TEST_F(Resources, ReleasedWhileInFlightLivesUntilDone)
{
    constexpr UINT64 kBytes = 1 << 20;
    std::vector<uint32_t> pattern(kBytes / 4);
    // Words start at 7 and count up, so no word is zero and an unwritten buffer fails the
    // comparison.
    std::iota(pattern.begin(), pattern.end(), 7u);
    ComPtr<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, kBytes);
    ComPtr<ID3D12Fence> fence;
    ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)));
    auto& direct = Queue(D3D12_COMMAND_LIST_TYPE_DIRECT);

    // Hold the queue so that the work is surely pending at release time.
    ComPtr<ID3D12Fence> gate;
    ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&gate)));
    // The queue cannot pass this wait until gate reaches 1, which happens only after the scope
    // below has released everything.
    ASSERT_HRESULT_SUCCEEDED(direct->Wait(gate.Get(), 1));
    {
        ComPtr<ID3D12Resource> upload = Upload(pattern.data(), kBytes);
        ComPtr<ID3D12Resource> middle = Buffer(D3D12_HEAP_TYPE_DEFAULT, kBytes);
        ComPtr<ID3D12CommandAllocator> allocator;
        ComPtr<ID3D12GraphicsCommandList> list;
        ASSERT_HRESULT_SUCCEEDED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                                IID_PPV_ARGS(&allocator)));
        ASSERT_HRESULT_SUCCEEDED(device->CreateCommandList(1, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(),
                                                           nullptr, IID_PPV_ARGS(&list)));
        // The data goes from upload to middle to readback, so both released buffers are used by
        // the pending work.
        list->CopyBufferRegion(middle.Get(), 0, upload.Get(), 0, kBytes);
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        list->ResourceBarrier(1, &barrier);
        list->CopyBufferRegion(readback.Get(), 0, middle.Get(), 0, kBytes);
        ASSERT_HRESULT_SUCCEEDED(list->Close());
        ID3D12CommandList* raw[] = {list.Get()};
        direct->ExecuteCommandLists(1, raw);
        // Signalled after the copies on the same queue, so the fence reaching 1 means they are
        // done.
        ASSERT_HRESULT_SUCCEEDED(direct->Signal(fence.Get(), 1));
        // Buffers, list and allocator are all released here.
    }
    ASSERT_HRESULT_SUCCEEDED(gate->Signal(1));
    // With a null event, SetEventOnCompletion blocks until the fence reaches 1.
    ASSERT_HRESULT_SUCCEEDED(fence->SetEventOnCompletion(1, nullptr));
    std::vector<uint8_t> bytes = ReadBuffer(readback.Get(), kBytes);
    EXPECT_EQ(std::memcmp(bytes.data(), pattern.data(), kBytes), 0);
}

TEST_F(Resources, RejectsWhatD3D12Rejects)
{
    // Expects the device to refuse a Texture2D with unknown layout in an upload heap, with
    // E_INVALIDARG.
    D3D12_HEAP_PROPERTIES upload{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN,
                                 1, 1};
    D3D12_RESOURCE_DESC texture{D3D12_RESOURCE_DIMENSION_TEXTURE2D, 0, 4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM,
                                {1, 0}, D3D12_TEXTURE_LAYOUT_UNKNOWN, D3D12_RESOURCE_FLAG_NONE};
    ComPtr<ID3D12Resource> resource;
    EXPECT_EQ(device->CreateCommittedResource(&upload, D3D12_HEAP_FLAG_NONE, &texture,
                                              D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IID_PPV_ARGS(&resource)),
              E_INVALIDARG);
    D3D12_HEAP_PROPERTIES def{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1,
                              1};
    // A zero width is refused as well.
    texture.Width = 0;
    EXPECT_EQ(device->CreateCommittedResource(&def, D3D12_HEAP_FLAG_NONE, &texture, D3D12_RESOURCE_STATE_COMMON,
                                              nullptr, IID_PPV_ARGS(&resource)),
              E_INVALIDARG);
    ComPtr<ID3D12Resource> texture2 = Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8_UNORM, 4, 4, 1, 1,
                                              D3D12_RESOURCE_FLAG_NONE);
    void* data = nullptr;
    // Expects Map of subresource 0 of this texture to fail with E_INVALIDARG.
    EXPECT_EQ(texture2->Map(0, nullptr, &data), E_INVALIDARG);
}

TEST_F(Resources, ReportsFeaturesTheEngineChecks)
{
    D3D12_FEATURE_DATA_D3D12_OPTIONS options{};
    ASSERT_HRESULT_SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options)));
    EXPECT_TRUE(options.TypedUAVLoadAdditionalFormats);
    for (DXGI_FORMAT format : {DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT}) {
        D3D12_FEATURE_DATA_FORMAT_SUPPORT support{format};
        ASSERT_HRESULT_SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support, sizeof(support)));
        EXPECT_TRUE(support.Support2 & D3D12_FORMAT_SUPPORT2_UAV_TYPED_LOAD) << format;
        EXPECT_TRUE(support.Support1 & D3D12_FORMAT_SUPPORT1_RENDER_TARGET) << format;
    }
    // A size of 3 does not match sizeof(options), so the query must fail with E_INVALIDARG.
    EXPECT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, 3), E_INVALIDARG);

    ComPtr<ID3D12Object> object;
    EXPECT_HRESULT_SUCCEEDED(device.As(&object));
    EXPECT_HRESULT_SUCCEEDED(object->SetName(L"Device"));
    ComPtr<IUnknown> unknown;
    EXPECT_HRESULT_SUCCEEDED(device.As(&unknown));
    ComPtr<ID3D12Fence> notAFence;
    // As calls QueryInterface, and the device does not expose ID3D12Fence.
    EXPECT_EQ(device.As(&notAFence), E_NOINTERFACE);
}

} // namespace
