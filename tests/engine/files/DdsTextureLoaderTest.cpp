// The DDS reader on a recording device: header checks and their error codes,
// the texture and view it asks for, the records it uploads, and the 64-bit
// size checks that keep it inside the file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DdsBuilder.h"
#include "DdsChains.h"
#include "FakeD3D12.h"
#include "RecordingUpload.h"

namespace {

// The 4-byte magic plus the 124-byte header. The pixel data of every legacy file built here starts
// at this offset.
constexpr size_t kHeaderBytes = 128;
// An arbitrary descriptor handle passed to every load. The first test checks that the device
// recorded the view at exactly this handle.
constexpr SIZE_T kViewHandle = 0x5000;

// The loader's result and the texture pointer exactly as the loader left it.
struct Loaded {
    HRESULT hr;
    ID3D12Resource* texture;
};

class DdsTextureLoaderTest : public testing::Test {
protected:
    // The live-object count is recorded here so the leak check in TearDown is relative to it.
    // upload::Calls and upload::Fail are globals shared by all tests, so they are reset before
    // each one.
    void SetUp() override
    {
        m_LiveAtStart = fake::LiveObjects;
        upload::Calls.clear();
        upload::Fail = false;
    }
    // Every texture the test kept is released first. Any fake object still alive after that was
    // made during the test and never handed back or released.
    void TearDown() override
    {
        for (ID3D12Resource* resource : m_Textures)
            resource->Release();
        EXPECT_EQ(LiveResources(), 0) << "a texture was leaked";
    }

    Loaded Load(const std::vector<uint8_t>& bytes, bool forceSrgb = false, size_t maxSize = 0)
    {
        return Load(bytes.data(), bytes.size(), forceSrgb, maxSize);
    }
    Loaded Load(const uint8_t* data, size_t size, bool forceSrgb = false, size_t maxSize = 0)
    {
        // The pointer is seeded with a non-null value so a failing load that never writes it stays
        // visible: tests that expect nullptr would see 0x1 instead.
        ID3D12Resource* texture = reinterpret_cast<ID3D12Resource*>(0x1); // must be cleared
        const HRESULT hr = LoadDdsFromMemory(&m_Device, data, size, maxSize, forceSrgb, &texture, {kViewHandle});
        // Only textures from successful loads are kept, and TearDown releases each one of them.
        if (texture && SUCCEEDED(hr))
            m_Textures.push_back(texture);
        return {hr, texture};
    }

    // Fake objects made since the test began: the textures it still holds.
    int LiveResources() const { return fake::LiveObjects - m_LiveAtStart; }

    fake::Device m_Device;
    std::vector<ID3D12Resource*> m_Textures;
    int m_LiveAtStart = 0;
};

// The static cast holds because every texture in these tests is created by the fake device.
std::wstring NameOf(ID3D12Resource* texture) { return static_cast<fake::Resource*>(texture)->m_Name; }

TEST_F(DdsTextureLoaderTest, Bc1ChainOfThreeLevelsPointsIntoTheFile)
{
    // A 4 × 4 BC1 chain of 3 levels (4 × 4, 2 × 2, 1 × 1) is one 8-byte block per level, so 24
    // pixel bytes.
    const std::vector<uint8_t> bytes = dds::Legacy(4, 4, 3, dds::CodeFormat(dds::FourCC("DXT1")), 24).Bytes();
    const Loaded loaded = Load(bytes);
    ASSERT_EQ(loaded.hr, S_OK);
    ASSERT_NE(loaded.texture, nullptr);
    EXPECT_EQ(NameOf(loaded.texture), L"DDSTextureLoader");

    // Exactly one committed resource is requested: on the default heap, in the copy-destination
    // state, with no clear value.
    ASSERT_EQ(m_Device.m_ResourceRequests.size(), 1u);
    const fake::ResourceRequest& created = m_Device.m_ResourceRequests[0];
    EXPECT_EQ(created.heap.Type, D3D12_HEAP_TYPE_DEFAULT);
    EXPECT_EQ(created.heap.CreationNodeMask, 1u);
    EXPECT_EQ(created.heap.VisibleNodeMask, 1u);
    EXPECT_EQ(created.heapFlags, D3D12_HEAP_FLAG_NONE);
    EXPECT_EQ(created.initialState, D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_FALSE(created.hasClearValue);
    EXPECT_EQ(created.desc.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
    EXPECT_EQ(created.desc.Alignment, 0u);
    EXPECT_EQ(created.desc.Width, 4u);
    EXPECT_EQ(created.desc.Height, 4u);
    EXPECT_EQ(created.desc.DepthOrArraySize, 1);
    EXPECT_EQ(created.desc.MipLevels, 3);
    EXPECT_EQ(created.desc.Format, DXGI_FORMAT_BC1_UNORM);
    EXPECT_EQ(created.desc.SampleDesc.Count, 1u);
    EXPECT_EQ(created.desc.Layout, D3D12_TEXTURE_LAYOUT_UNKNOWN);
    EXPECT_EQ(created.desc.Flags, D3D12_RESOURCE_FLAG_NONE);

    ASSERT_EQ(m_Device.m_Views.size(), 1u);
    const D3D12_SHADER_RESOURCE_VIEW_DESC& view = m_Device.m_Views[0].srv;
    EXPECT_EQ(m_Device.m_Views[0].handle, kViewHandle);
    EXPECT_EQ(view.Format, DXGI_FORMAT_BC1_UNORM);
    EXPECT_EQ(view.Shader4ComponentMapping, UINT(D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING));
    EXPECT_EQ(view.ViewDimension, D3D12_SRV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(view.Texture2D.MipLevels, 3u);
    EXPECT_EQ(view.Texture2D.MostDetailedMip, 0u);
    EXPECT_EQ(view.Texture2D.ResourceMinLODClamp, 0.0f);

    // There is a single upload of three records. Level n starts at 128 + 8·n, and both pitches are
    // 8 because each level is one row of one block.
    ASSERT_EQ(upload::Calls.size(), 1u);
    EXPECT_EQ(upload::Calls[0].resource, loaded.texture);
    EXPECT_EQ(upload::Calls[0].usageState, D3D12_RESOURCE_STATE_COPY_DEST);
    const auto& records = upload::Calls[0].records;
    ASSERT_EQ(records.size(), 3u);
    for (size_t level = 0; level < 3; ++level) {
        EXPECT_EQ(records[level].pData, bytes.data() + kHeaderBytes + 8 * level);
        EXPECT_EQ(records[level].RowPitch, 8);
        EXPECT_EQ(records[level].SlicePitch, 8);
    }

    // One byte fewer than the chain needs is caught before anything exists.
    m_Device.m_ResourceRequests.clear();
    // 23 pixel bytes for a 24-byte chain. The size check happens before any device call, so the
    // request list stays empty.
    const Loaded truncated = Load(bytes.data(), bytes.size() - 1);
    EXPECT_EQ(truncated.hr, kDdsEndOfFile);
    EXPECT_EQ(truncated.texture, nullptr);
    EXPECT_TRUE(m_Device.m_ResourceRequests.empty());
}

// A mip count of 0 means one level: the texture and its view must not take
// 0 as Direct3D 12 does, for a full chain that the file does not hold.
TEST_F(DdsTextureLoaderTest, AFileWithoutMipLevelsIsOneLevelInTextureAndView)
{
    // 64 × 32 RGBA8 is 8192 bytes on one level, and the row pitch is 64 · 4 = 256.
    const std::vector<uint8_t> bytes = dds::Legacy(64, 32, 0, dds::Rgba8(), 64 * 32 * 4).Bytes();
    ASSERT_EQ(Load(bytes).hr, S_OK);
    ASSERT_EQ(m_Device.m_ResourceRequests.size(), 1u);
    EXPECT_EQ(m_Device.m_ResourceRequests[0].desc.MipLevels, 1);
    ASSERT_EQ(m_Device.m_Views.size(), 1u);
    const UINT viewMips = m_Device.m_Views[0].srv.Texture2D.MipLevels;
    // UINT(-1) in a Direct3D 12 view means every level of the resource, and the resource has only
    // one level here, so both values describe one level.
    EXPECT_TRUE(viewMips == 1u || viewMips == UINT(-1)) << viewMips << " levels in the view";
    ASSERT_EQ(upload::Calls.size(), 1u);
    ASSERT_EQ(upload::Calls[0].records.size(), 1u);
    EXPECT_EQ(upload::Calls[0].records[0].RowPitch, 64 * 4);
}

TEST_F(DdsTextureLoaderTest, LegacyCubeNeedsAllSixFaces)
{
    // A 2 × 2 RGBA8 face with 2 levels is 16 + 4 = 20 bytes, so six faces are 120 bytes.
    dds::File cube = dds::Legacy(2, 2, 2, dds::Rgba8(), 6 * (16 + 4));
    cube.header.caps2 = dds::kCaps2Cube | dds::kCaps2AllFaces;
    const std::vector<uint8_t> bytes = cube.Bytes();
    ASSERT_EQ(Load(bytes).hr, S_OK);
    EXPECT_EQ(m_Device.m_ResourceRequests.at(0).desc.DepthOrArraySize, 6);
    EXPECT_EQ(m_Device.m_Views.at(0).srv.ViewDimension, D3D12_SRV_DIMENSION_TEXTURECUBE);
    EXPECT_EQ(m_Device.m_Views.at(0).srv.TextureCube.MipLevels, 2u);
    // Faces follow each other, each with its own chain.
    const auto& records = upload::Calls.at(0).records;
    // The records run face by face, 6 × 2 = 12 of them. Record 2 is face 1 level 0 at 20. Record
    // 11 is face 5 level 1 at 5·20 + 16.
    ASSERT_EQ(records.size(), 12u);
    EXPECT_EQ(records[2].pData, bytes.data() + kHeaderBytes + 20);
    EXPECT_EQ(records[11].pData, bytes.data() + kHeaderBytes + 5 * 20 + 16);

    // The loop visits the six bits 0x400 to 0x8000, one per iteration. Clearing any single one
    // leaves an incomplete cube, which is refused. These loads fail, so no texture is kept.
    for (uint32_t face = 0x400; face <= 0x8000; face <<= 1) {
        cube.header.caps2 = (dds::kCaps2Cube | dds::kCaps2AllFaces) & ~face;
        EXPECT_EQ(Load(cube.Bytes()).hr, kDdsNotSupported) << std::hex << face;
    }
}

TEST_F(DdsTextureLoaderTest, Dx10CubeArrayOfTwoHasTwelveSlices)
{
    // Dimension 3 with misc flag 0x4 makes a 2-D cube array. Two cubes of one 4 × 4 RGBA8 level
    // take 12 slices of 64 bytes each.
    dds::File file = dds::Dx10(3, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 2, 12 * 64);
    file.dx10.miscFlag = 0x4;
    ASSERT_EQ(Load(file.Bytes()).hr, S_OK);
    EXPECT_EQ(m_Device.m_ResourceRequests.at(0).desc.DepthOrArraySize, 12);
    const D3D12_SHADER_RESOURCE_VIEW_DESC& view = m_Device.m_Views.at(0).srv;
    EXPECT_EQ(view.ViewDimension, D3D12_SRV_DIMENSION_TEXTURECUBEARRAY);
    EXPECT_EQ(view.TextureCubeArray.NumCubes, 2u);
    EXPECT_EQ(view.TextureCubeArray.First2DArrayFace, 0u);
    EXPECT_EQ(upload::Calls.at(0).records.size(), 12u);
}

TEST_F(DdsTextureLoaderTest, ViewDimensionFollowsTheResource)
{
    struct Case {
        const char* what;
        dds::File file;
        D3D12_RESOURCE_DIMENSION dimension;
        D3D12_SRV_DIMENSION view;
        UINT16 depthOrArray;
    };
    // A 4 × 4 × 4 chain needs 256 + 32 + 4 bytes. This file holds 32 more than that, and the load
    // must still succeed, so extra bytes at the end are accepted.
    dds::File volume = dds::Legacy(4, 4, 3, dds::Rgba8(), 256 + 32 * 2 + 4);
    volume.header.depth = 4;
    volume.header.flags |= dds::kHeaderVolume;
    // Dimension 4 is 3-D. A 2 × 2 × 2 R8 level is 8 bytes. The volume flag is set because a 3-D
    // file without it is refused.
    dds::File dx10Volume = dds::Dx10(4, 2, 2, 1, DXGI_FORMAT_R8_UNORM, 1, 8);
    dx10Volume.header.depth = 2;
    dx10Volume.header.flags |= dds::kHeaderVolume;
    const Case cases[] = {
        {"1-D", dds::Dx10(2, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 32), D3D12_RESOURCE_DIMENSION_TEXTURE1D,
         D3D12_SRV_DIMENSION_TEXTURE1D, 1},
        {"1-D array", dds::Dx10(2, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 3, 96), D3D12_RESOURCE_DIMENSION_TEXTURE1D,
         D3D12_SRV_DIMENSION_TEXTURE1DARRAY, 3},
        {"2-D array", dds::Dx10(3, 2, 2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 4, 64), D3D12_RESOURCE_DIMENSION_TEXTURE2D,
         D3D12_SRV_DIMENSION_TEXTURE2DARRAY, 4},
        {"legacy volume", volume, D3D12_RESOURCE_DIMENSION_TEXTURE3D, D3D12_SRV_DIMENSION_TEXTURE3D, 4},
        {"DX10 volume", dx10Volume, D3D12_RESOURCE_DIMENSION_TEXTURE3D, D3D12_SRV_DIMENSION_TEXTURE3D, 2},
    };
    // Each case is checked on its own: the records are cleared first, so index 0 always belongs to
    // the current load.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Device.m_ResourceRequests.clear();
        m_Device.m_Views.clear();
        ASSERT_EQ(Load(c.file.Bytes()).hr, S_OK);
        EXPECT_EQ(m_Device.m_ResourceRequests.at(0).desc.Dimension, c.dimension);
        EXPECT_EQ(m_Device.m_ResourceRequests.at(0).desc.DepthOrArraySize, c.depthOrArray);
        EXPECT_EQ(m_Device.m_Views.at(0).srv.ViewDimension, c.view);
        if (c.view == D3D12_SRV_DIMENSION_TEXTURE1DARRAY) {
            EXPECT_EQ(m_Device.m_Views.at(0).srv.Texture1DArray.ArraySize, 3u);
        }
        if (c.view == D3D12_SRV_DIMENSION_TEXTURE2DARRAY) {
            EXPECT_EQ(m_Device.m_Views.at(0).srv.Texture2DArray.ArraySize, 4u);
        }
    }
}

TEST_F(DdsTextureLoaderTest, VolumeLevelsHoldTheirDepthSlices)
{
    // Level 0 is 4 slices of 16-byte rows (256 bytes), level 1 is 2 slices of 2 × 2 texels (32
    // bytes), and level 2 is 4 bytes. The file holds exactly 292.
    dds::File volume = dds::Legacy(4, 4, 3, dds::Rgba8(), 256 + 32 + 4);
    volume.header.depth = 4;
    volume.header.flags |= dds::kHeaderVolume;
    const std::vector<uint8_t> bytes = volume.Bytes();
    ASSERT_EQ(Load(bytes).hr, S_OK);
    const auto& records = upload::Calls.at(0).records;
    ASSERT_EQ(records.size(), 3u);
    // SlicePitch is the size of one depth slice, not of the whole level: 4 rows of 16 bytes is 64
    // at level 0, 2 rows of 8 bytes is 16 at level 1.
    const LONG_PTR rows[] = {16, 8, 4}, slices[] = {64, 16, 4};
    const size_t offsets[] = {0, 256, 256 + 32};
    for (size_t level = 0; level < 3; ++level) {
        EXPECT_EQ(records[level].RowPitch, rows[level]);
        EXPECT_EQ(records[level].SlicePitch, slices[level]);
        EXPECT_EQ(records[level].pData, bytes.data() + kHeaderBytes + offsets[level]);
    }
    // A texture 1 texel shorter than its last slice is refused.
    EXPECT_EQ(Load(bytes.data(), bytes.size() - 1).hr, kDdsEndOfFile);
}

// Every refused header: the code, no texture, and nothing asked of the device.
TEST_F(DdsTextureLoaderTest, RefusedHeadersReportTheirCode)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT expected;
    };
    // A 4 × 4 RGBA8 single-level file of 64 bytes that loads cleanly. Every modified case starts
    // from a copy of it, so only one field differs.
    const dds::File good = dds::Legacy(4, 4, 1, dds::Rgba8(), 64);
    // The lambda copies the good file, applies the change and returns the serialised bytes. The
    // good file itself is never altered.
    auto modified = [&](auto change) {
        dds::File file = good;
        change(file);
        return file.Bytes();
    };
    // Each DX10 case carries 4096 pixel bytes. Cases far larger than that still expect a limit
    // code rather than end of file, so the dimension and array limits are checked before the pixel
    // size.
    auto dx10 = [](uint32_t dimension, uint32_t w, uint32_t h, DXGI_FORMAT format, uint32_t arraySize,
                   auto change) {
        dds::File file = dds::Dx10(dimension, w, h, 1, format, arraySize, 4096);
        change(file);
        return file.Bytes();
    };
    auto none = [](dds::File&) {};
    // One byte short of the 128 bytes of magic and header.
    std::vector<uint8_t> shortHeader = good.Bytes();
    shortHeader.resize(127);
    std::vector<uint8_t> badMagic = good.Bytes();
    // Replaces the fourth byte of the magic, its trailing space.
    badMagic[3] = 'X';
    // A DX10 file with no pixels is the header plus the extension. Cutting it to 147 bytes drops
    // the last byte of the extension.
    std::vector<uint8_t> shortExtension = dds::Dx10(3, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0).Bytes();
    shortExtension.resize(147);

    // For reference: 342 cubes are 2052 slices, over 2048. A 4 × 4 chain has only 3 levels, so a
    // count of 4 is too many. 16385 is one over each 16384 side limit.
    const Case cases[] = {
        {"shorter than a header", shortHeader, E_FAIL},
        {"wrong magic", badMagic, E_FAIL},
        {"header size not 124", modified([](dds::File& f) { f.header.size = 123; }), E_FAIL},
        {"pixel-format size not 32", modified([](dds::File& f) { f.header.ddspf.size = 24; }), E_FAIL},
        {"DX10 extension cut short", shortExtension, E_FAIL},
        {"unknown legacy pixel format",
         modified([](dds::File& f) { f.header.ddspf = dds::MaskFormat(dds::kFlagRgb, 24, 0xff0000, 0xff00, 0xff, 0); }),
         kDdsNotSupported},
        {"more than 15 mips", modified([](dds::File& f) { f.header.mipMapCount = 16; }), kDdsNotSupported},
        {"DX10 array size 0", dx10(3, 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 0, none), kDdsInvalidData},
        {"DX10 format 111", dx10(3, 4, 4, DXGI_FORMAT_AI44, 1, none), kDdsNotSupported},
        {"DX10 format 114", dx10(3, 4, 4, DXGI_FORMAT_A8P8, 1, none), kDdsNotSupported},
        {"DX10 format unknown", dx10(3, 4, 4, DXGI_FORMAT_UNKNOWN, 1, none), kDdsNotSupported},
        {"DX10 format past the table", dx10(3, 4, 4, DXGI_FORMAT(116), 1, none), kDdsNotSupported},
        {"1-D with a height of 2", dx10(2, 4, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 1, none), kDdsInvalidData},
        {"3-D without the volume flag", dx10(4, 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, none), kDdsInvalidData},
        {"3-D array",
         dx10(4, 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 2, [](dds::File& f) { f.header.flags |= dds::kHeaderVolume; }),
         kDdsNotSupported},
        {"unknown dimension", dx10(5, 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, none), kDdsNotSupported},
        {"1-D wider than 16384", dx10(2, 16385, 1, DXGI_FORMAT_R8_UNORM, 1, none), kDdsNotSupported},
        {"1-D array above 2048", dx10(2, 4, 1, DXGI_FORMAT_R8_UNORM, 2049, none), kDdsNotSupported},
        {"2-D taller than 16384", dx10(3, 4, 16385, DXGI_FORMAT_R8_UNORM, 1, none), kDdsNotSupported},
        {"cube array above 2048 slices",
         dx10(3, 4, 4, DXGI_FORMAT_R8_UNORM, 342, [](dds::File& f) { f.dx10.miscFlag = 0x4; }), kDdsNotSupported},
        // 0x2AAAAAAB × 6 wraps to 2 in 32 bits.
        {"cube count wrapping 32 bits",
         dx10(3, 4, 4, DXGI_FORMAT_R8_UNORM, 0x2AAAAAAB, [](dds::File& f) { f.dx10.miscFlag = 0x4; }),
         kDdsNotSupported},
        {"3-D deeper than 2048",
         dx10(4, 4, 4, DXGI_FORMAT_R8_UNORM, 1,
              [](dds::File& f) {
                  f.header.flags |= dds::kHeaderVolume;
                  // One slice over the 2048 depth limit.
                  f.header.depth = 2049;
              }),
         kDdsNotSupported},
        {"zero width", modified([](dds::File& f) { f.header.width = 0; }), kDdsInvalidData},
        {"zero height", modified([](dds::File& f) { f.header.height = 0; }), kDdsInvalidData},
        {"zero depth of a volume",
         modified([](dds::File& f) {
             f.header.flags |= dds::kHeaderVolume;
             // The volume flag is set with a depth of 0, which the reader treats as invalid data,
             // as it does a zero width or height.
             f.header.depth = 0;
         }),
         kDdsInvalidData},
        {"more mips than the chain has", modified([](dds::File& f) { f.header.mipMapCount = 4; }),
         kDdsInvalidData},
        {"typeless format the device cannot view", dx10(3, 4, 4, DXGI_FORMAT_R8G8B8A8_TYPELESS, 1, none),
         kDdsNotSupported},
        {"depth format the device cannot view", dx10(3, 4, 4, DXGI_FORMAT_D32_FLOAT, 1, none), kDdsNotSupported},
        {"pixel data one byte short", [&] {
             std::vector<uint8_t> bytes = good.Bytes();
             // Leaves 63 of the 64 pixel bytes.
             bytes.pop_back();
             return bytes;
         }(),
         kDdsEndOfFile},
    };
    // The device views only these formats. That refuses the typeless and depth cases. A8P8 and
    // AI44 are listed, so their refusals come from the reader's own format rule, not from the
    // device.
    m_Device.m_SupportedFormats = {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_A8P8,
                                  DXGI_FORMAT_AI44};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sentinel in Load must be cleared to nullptr even on refusal.
        const Loaded loaded = Load(c.bytes);
        EXPECT_EQ(loaded.hr, c.expected);
        EXPECT_EQ(loaded.texture, nullptr);
    }
    // None of the refusals reached the device or the upload.
    EXPECT_TRUE(m_Device.m_ResourceRequests.empty());
    EXPECT_TRUE(upload::Calls.empty());
    // This proves the supported-format list and the base file are not what made the cases fail.
    EXPECT_EQ(Load(good.Bytes()).hr, S_OK) << "the unmodified file loads";
}

TEST_F(DdsTextureLoaderTest, NullArgumentsAreRefused)
{
    // A missing device or missing data gives E_INVALIDARG. The lower-level helpers report a null
    // data pointer, null records or a null device as E_POINTER instead.
    const std::vector<uint8_t> bytes = dds::Legacy(4, 4, 1, dds::Rgba8(), 64).Bytes();
    ID3D12Resource* texture = nullptr;
    EXPECT_EQ(LoadDdsFromMemory(nullptr, bytes.data(), bytes.size(), 0, false, &texture, {kViewHandle}),
              E_INVALIDARG);
    EXPECT_EQ(LoadDdsFromMemory(&m_Device, nullptr, bytes.size(), 0, false, &texture, {kViewHandle}),
              E_INVALIDARG);
    uint32_t w, h, d, skip;
    D3D12_SUBRESOURCE_DATA record;
    EXPECT_EQ(BuildDdsSubresources(4, 4, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 64, nullptr, w, h, d, skip, &record),
              E_POINTER);
    EXPECT_EQ(BuildDdsSubresources(4, 4, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 64, bytes.data(), w, h, d, skip,
                                   nullptr),
              E_POINTER);
    EXPECT_EQ(CreateDdsResource(nullptr, D3D12_RESOURCE_DIMENSION_TEXTURE2D, 4, 4, 1, 1, 1,
                                DXGI_FORMAT_R8G8B8A8_UNORM, false, false, &texture, {kViewHandle}),
              E_POINTER);
}

// Sizes whose products wrap in 32 bits must still be compared with the
// bytes present: a 16384² RGBA32F slice is exactly 4 GiB.
TEST_F(DdsTextureLoaderTest, SlicesLargerThan32BitsAreCheckedInFull)
{
    // 16384 · 16384 · 16 bytes is exactly 2³², which is 0 in 32 bits. With only 4096 bytes present
    // the load must report end of file, and no resource is requested.
    const dds::File huge = dds::Dx10(3, 16384, 16384, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 4096);
    EXPECT_EQ(Load(huge.Bytes()).hr, kDdsEndOfFile);
    EXPECT_TRUE(m_Device.m_ResourceRequests.empty());

    uint8_t data[16] = {};
    uint32_t w, h, d, skip;
    D3D12_SUBRESOURCE_DATA records[2];
    // Every side is at the 32-bit maximum with just 16 bytes of data. The product has to be
    // compared in full instead of wrapping into something small enough to pass.
    EXPECT_EQ(BuildDdsSubresources(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0,
                                   sizeof(data), data, w, h, d, skip, records),
              kDdsEndOfFile);
    // A width of 0xFFFFFFFF is 0x40000000 BC7 blocks of 16 bytes, so 2³⁴ bytes per row, with two
    // subresources to cover.
    EXPECT_EQ(BuildDdsSubresources(0xFFFFFFFF, 1, 1, 1, 2, DXGI_FORMAT_BC7_UNORM, 0, sizeof(data), data, w, h, d,
                                   skip, records),
              kDdsEndOfFile);
}

// Textures that are not square keep halving their long side after the short
// one has reached 1: the texture has the whole chain, and each level's record
// covers that level's rows, right after the level before it in the file.
TEST_F(DdsTextureLoaderTest, NonSquareChainsHalveEachSideDownToOne)
{
    // Each chain is loaded on its own, and the records are cleared so indices refer to this load
    // only.
    for (const dds::Chain& chain : dds::NonSquareChains()) {
        SCOPED_TRACE(chain.name);
        m_Device.m_ResourceRequests.clear();
        upload::Calls.clear();
        // Build fills the pixels from a linear congruential sequence, so a record pointing at the
        // wrong offset would still pass a size check but show the wrong bytes.
        const std::vector<uint8_t> bytes = chain.Build().Bytes();
        ASSERT_EQ(Load(bytes).hr, S_OK);

        ASSERT_EQ(m_Device.m_ResourceRequests.size(), 1u);
        const D3D12_RESOURCE_DESC& desc = m_Device.m_ResourceRequests[0].desc;
        EXPECT_EQ(desc.Width, chain.Width());
        EXPECT_EQ(desc.Height, chain.Height());
        EXPECT_EQ(desc.MipLevels, chain.levels.size());
        EXPECT_EQ(desc.Format, chain.format);

        ASSERT_EQ(upload::Calls.size(), 1u);
        const auto& records = upload::Calls[0].records;
        ASSERT_EQ(records.size(), chain.levels.size());
        for (size_t level = 0; level < records.size(); ++level) {
            const dds::ChainLevel& want = chain.levels[level];
            SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(want.width) + " x " +
                         std::to_string(want.height));
            // A level starts right after the bytes of all earlier levels. In "wide BC1" that puts
            // level 1 at 64 · 2 = 128.
            EXPECT_EQ(records[level].pData, bytes.data() + kHeaderBytes + chain.LevelOffset(level));
            EXPECT_EQ(records[level].RowPitch, LONG_PTR(want.rowBytes));
            EXPECT_EQ(records[level].SlicePitch, LONG_PTR(want.rowBytes) * want.rows);
        }

        // The chain needs every byte of the file.
        EXPECT_EQ(Load(bytes.data(), bytes.size() - 1).hr, kDdsEndOfFile);
    }
}

TEST_F(DdsTextureLoaderTest, RowAndSliceBytesPerFormatFamily)
{
    struct Case {
        DXGI_FORMAT format;
        uint32_t width, height;
        LONG_PTR rowBytes, sliceBytes;
    };
    // Worked numbers. BC1 5 × 9 is 2 × 3 blocks of 8 bytes, so 16 and 48. R8G8_B8G8 5 wide is 3
    // pairs of 4 bytes, so 12. NV11 5 × 2 has a row of 8 and twice the rows, so 32. NV12 5 × 3 has
    // a row of 6 and 6 · 3 · 3/2 = 27. R1 9 wide rounds up to 2 bytes.
    const Case cases[] = {
        {DXGI_FORMAT_BC1_UNORM, 5, 9, 16, 48},       {DXGI_FORMAT_BC4_SNORM, 1, 1, 8, 8},
        {DXGI_FORMAT_BC3_UNORM, 8, 4, 32, 32},       {DXGI_FORMAT_BC7_UNORM_SRGB, 2, 2, 16, 16},
        {DXGI_FORMAT_BC6H_UF16, 12, 8, 48, 96},      {DXGI_FORMAT_R8G8_B8G8_UNORM, 5, 3, 12, 36},
        {DXGI_FORMAT_YUY2, 4, 2, 8, 16},             {DXGI_FORMAT_Y216, 3, 2, 16, 32},
        {DXGI_FORMAT_NV11, 5, 2, 8, 32},             {DXGI_FORMAT_NV12, 5, 3, 6, 27},
        {DXGI_FORMAT_P010, 4, 4, 8, 48},             {DXGI_FORMAT_R8G8B8A8_UNORM, 3, 2, 12, 24},
        {DXGI_FORMAT_R32G32B32_FLOAT, 3, 1, 36, 36}, {DXGI_FORMAT_R1_UNORM, 9, 2, 2, 4},
        {DXGI_FORMAT_B5G6R5_UNORM, 3, 3, 6, 18},
    };
    // 4096 bytes is more than any case needs, so only the pitch arithmetic is tested, never the
    // end-of-file check.
    std::vector<uint8_t> data(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        uint32_t w, h, d, skip;
        D3D12_SUBRESOURCE_DATA record{};
        ASSERT_EQ(BuildDdsSubresources(c.width, c.height, 1, 1, 1, c.format, 0, data.size(), data.data(), w, h, d,
                                       skip, &record),
                  S_OK);
        EXPECT_EQ(record.RowPitch, c.rowBytes);
        EXPECT_EQ(record.SlicePitch, c.sliceBytes);
        // A single subresource starts at the first data byte.
        EXPECT_EQ(record.pData, data.data());
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(d, 1u);
    }
}

TEST_F(DdsTextureLoaderTest, MaximumSizeSkipsTheLargestLevels)
{
    // 16 × 16 RGBA8, 5 levels: 1024, 256, 64, 16, 4 bytes.
    const std::vector<uint8_t> bytes = dds::Legacy(16, 16, 5, dds::Rgba8(), 1364).Bytes();
    // Every committed-resource creation is refused from here on, so the first attempt fails.
    m_Device.Refuse(fake::Creation::CommittedResource);
    // A limit of 4 skips the 16 and 8 levels, leaving 4 × 4, 2 × 2 and 1 × 1. Because the caller
    // set that limit, the device refusal is final and exactly one request is made.
    EXPECT_EQ(Load(bytes, false, 4).hr, E_OUTOFMEMORY) << "a caller's own limit gets no second attempt";
    ASSERT_EQ(m_Device.m_ResourceRequests.size(), 1u);
    EXPECT_EQ(m_Device.m_ResourceRequests[0].desc.Width, 4u);
    EXPECT_EQ(m_Device.m_ResourceRequests[0].desc.MipLevels, 3);

    // Clearing the creation result lets resource creation succeed again.
    m_Device.m_CreationResult = nullptr;
    ASSERT_EQ(Load(bytes, false, 4).hr, S_OK);
    const auto& records = upload::Calls.at(0).records;
    ASSERT_EQ(records.size(), 3u);
    // The first record skips the 1024 + 256 bytes of the two dropped levels. Its row pitch is 4
    // texels · 4 bytes.
    EXPECT_EQ(records[0].pData, bytes.data() + kHeaderBytes + 1024 + 256);
    EXPECT_EQ(records[0].RowPitch, 16);
}

// The full 16384² chain is refused by the device; the second attempt starts
// at 8192² and uploads exactly those 14 levels per slice. Pixel memory is
// reserved but never touched, so it costs no resident memory.
TEST_F(DdsTextureLoaderTest, FullChainThatFailsIsRetriedFromTheNextLevel)
{
    constexpr uint32_t kSize = 16384, kLevels = 15;
    size_t pixelBytes = 0, firstLevelBytes = 0;
    // Each level is max(1, s/4)² BC1 blocks of 8 bytes. Level 0 is 4096² · 8 bytes, and the last
    // levels are one 8-byte block each.
    for (uint32_t level = 0, s = kSize; level < kLevels; ++level, s = std::max(s / 2, 1u)) {
        const size_t blocks = std::max(1u, s / 4);
        pixelBytes += blocks * blocks * 8;
        if (level == 0)
            firstLevelBytes = blocks * blocks * 8;
    }
    // A header with no pixel bytes. The pixel region is appended in the separate buffer below.
    const dds::File header = dds::Legacy(kSize, kSize, kLevels, dds::CodeFormat(dds::FourCC("DXT1")), 0);
    const std::vector<uint8_t> headerBytes = header.Bytes();
    const size_t total = headerBytes.size() + pixelBytes;
    // The pixel bytes are left uninitialised. The test compares only record pointers and pitches,
    // never the pixel values.
    std::unique_ptr<uint8_t[]> file = std::make_unique_for_overwrite<uint8_t[]>(total);
    std::copy(headerBytes.begin(), headerBytes.end(), file.get());

    // Only committed resources wider than 8192 are refused. Every other creation succeeds, so the
    // second attempt at 8192² is accepted.
    m_Device.m_CreationResult = [](const fake::Request& request) {
        const bool large = request.kind == fake::Creation::CommittedResource &&
                           request.As<D3D12_RESOURCE_DESC>().Width > 8192;
        return large ? E_OUTOFMEMORY : S_OK;
    };
    ASSERT_EQ(Load(file.get(), total).hr, S_OK);
    // First the full 15-level request, then one retry starting at the next level with one level
    // fewer.
    ASSERT_EQ(m_Device.m_ResourceRequests.size(), 2u);
    EXPECT_EQ(m_Device.m_ResourceRequests[0].desc.MipLevels, 15);
    EXPECT_EQ(m_Device.m_ResourceRequests[1].desc.Width, 8192u);
    EXPECT_EQ(m_Device.m_ResourceRequests[1].desc.Height, 8192u);
    EXPECT_EQ(m_Device.m_ResourceRequests[1].desc.MipLevels, 14);
    ASSERT_EQ(m_Device.m_Views.size(), 1u);
    EXPECT_EQ(m_Device.m_Views[0].srv.Texture2D.MipLevels, 14u);

    const auto& records = upload::Calls.at(0).records;
    ASSERT_EQ(records.size(), 14u);
    // The retried chain starts past level 0's 4096² · 8 bytes.
    EXPECT_EQ(records[0].pData, file.get() + kHeaderBytes + firstLevelBytes);
    // 8192 / 4 = 2048 blocks of 8 bytes, so 16384 bytes per row.
    EXPECT_EQ(records[0].RowPitch, 8192 / 4 * 8);
    EXPECT_EQ(records[13].SlicePitch, 8);

    // With a single level there is nothing to drop: the failure stands.
    m_Device.m_ResourceRequests.clear();
    // Dimension 3 with a height of 1: a 2-D texture that has no second level to fall back to.
    const dds::File single = dds::Dx10(3, 16384, 1, 1, DXGI_FORMAT_R8_UNORM, 1, 16384);
    m_Device.Refuse(fake::Creation::CommittedResource);
    EXPECT_EQ(Load(single.Bytes()).hr, E_OUTOFMEMORY);
    EXPECT_EQ(m_Device.m_ResourceRequests.size(), 1u);
}

TEST_F(DdsTextureLoaderTest, ForceSrgbReplacesResourceAndViewFormat)
{
    struct Case {
        std::vector<uint8_t> bytes;
        DXGI_FORMAT expected;
    };
    // Each format maps to its sRGB form: B8G8R8X8, R8G8B8A8, BC3 from "DXT5" and BC7.
    // R16G16B16A16_FLOAT has no sRGB form, so it stays unchanged even when sRGB is forced.
    const Case cases[] = {
        {dds::Legacy(2, 2, 1, dds::MaskFormat(dds::kFlagRgb, 32, 0xff0000, 0xff00, 0xff, 0), 16).Bytes(),
         DXGI_FORMAT_B8G8R8X8_UNORM_SRGB},
        {dds::Legacy(2, 2, 1, dds::Rgba8(), 16).Bytes(), DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {dds::Legacy(4, 4, 1, dds::CodeFormat(dds::FourCC("DXT5")), 16).Bytes(), DXGI_FORMAT_BC3_UNORM_SRGB},
        {dds::Dx10(3, 4, 4, 1, DXGI_FORMAT_BC7_UNORM, 1, 16).Bytes(), DXGI_FORMAT_BC7_UNORM_SRGB},
        {dds::Dx10(3, 2, 2, 1, DXGI_FORMAT_R16G16B16A16_FLOAT, 1, 32).Bytes(), DXGI_FORMAT_R16G16B16A16_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.expected));
        m_Device.m_ResourceRequests.clear();
        m_Device.m_Views.clear();
        ASSERT_EQ(Load(c.bytes, true).hr, S_OK);
        EXPECT_EQ(m_Device.m_ResourceRequests.at(0).desc.Format, c.expected);
        EXPECT_EQ(m_Device.m_Views.at(0).srv.Format, c.expected);
    }
    // The sRGB form is what the device must be able to view.
    m_Device.m_SupportedFormats = {DXGI_FORMAT_R8G8B8A8_UNORM};
    // Case 1 is RGBA8. Its sRGB form is not in the supported list, so only the unforced load
    // succeeds.
    EXPECT_EQ(Load(cases[1].bytes, true).hr, kDdsNotSupported);
    EXPECT_EQ(Load(cases[1].bytes, false).hr, S_OK);
}

TEST_F(DdsTextureLoaderTest, FailedUploadIsAFailedLoad)
{
    // With the recorded upload failing, the created texture must be released and not returned. The
    // live count shows whether it was.
    upload::Fail = true;
    const Loaded loaded = Load(dds::Legacy(2, 2, 1, dds::Rgba8(), 16).Bytes());
    EXPECT_EQ(loaded.hr, E_FAIL);
    EXPECT_EQ(loaded.texture, nullptr);
    EXPECT_EQ(LiveResources(), 0);
}

TEST_F(DdsTextureLoaderTest, AlphaModeComesFromTheHeader)
{
    struct Case {
        const char* what;
        dds::File file;
        DdsAlphaModeValue expected;
    };
    // A BC3 DX10 file whose second misc field carries the alpha mode being tested.
    auto dx10 = [](uint32_t flags2) {
        dds::File f = dds::Dx10(3, 4, 4, 1, DXGI_FORMAT_BC3_UNORM, 1, 16);
        f.dx10.miscFlags2 = flags2;
        return f;
    };
    // Only the low three bits of the field count. 0xF8 | 4 reads as 4, custom, while 5 is outside
    // the known modes and gives unknown. Legacy files report premultiplied only for "DXT2" and
    // "DXT4".
    const Case cases[] = {
        {"mask format", dds::Legacy(2, 2, 1, dds::Rgba8(), 16), kDdsAlphaModeUnknown},
        {"DXT2", dds::Legacy(4, 4, 1, dds::CodeFormat(dds::FourCC("DXT2")), 16), kDdsAlphaModePremultiplied},
        {"DXT4", dds::Legacy(4, 4, 1, dds::CodeFormat(dds::FourCC("DXT4")), 16), kDdsAlphaModePremultiplied},
        {"DXT5", dds::Legacy(4, 4, 1, dds::CodeFormat(dds::FourCC("DXT5")), 16), kDdsAlphaModeUnknown},
        {"DX10 straight", dx10(1), kDdsAlphaModeStraight},
        {"DX10 custom, high bits ignored", dx10(0xF8 | 4), kDdsAlphaModeCustom},
        {"DX10 out of range", dx10(5), kDdsAlphaModeUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = c.file.Bytes();
        ID3D12Resource* texture = nullptr;
        // A value outside the enumeration, so a mode the loader never writes would show.
        DdsAlphaModeValue mode = DdsAlphaModeValue(77);
        ASSERT_EQ(LoadDdsFromMemory(&m_Device, bytes.data(), bytes.size(), 0, false, &texture, {kViewHandle}, &mode),
                  S_OK);
        // Every load here succeeds, so each texture is kept for TearDown to release.
        m_Textures.push_back(texture);
        EXPECT_EQ(mode, c.expected);
    }
}

TEST(DdsPixelFormatTest, EveryTableEntryMapsToItsFormat)
{
    using dds::MaskFormat;
    const uint32_t rgb = dds::kFlagRgb, lum = dds::kFlagLuminance;
    struct Case {
        DdsPixelFormat pf;
        DXGI_FORMAT expected;
    };
    // Each mask entry must match in flags, bit count and all four masks. A single differing mask,
    // as in the near misses below, gives DXGI_FORMAT_UNKNOWN. Plain numeric codes 36 and 110 to
    // 116 name float and 16-bit formats directly.
    const Case cases[] = {
        {MaskFormat(rgb, 32, 0xff, 0xff00, 0xff0000, 0xff000000), DXGI_FORMAT_R8G8B8A8_UNORM},
        {MaskFormat(rgb, 32, 0xffff, 0xffff0000, 0, 0), DXGI_FORMAT_R16G16_UNORM},
        {MaskFormat(rgb, 32, 0xff0000, 0xff00, 0xff, 0xff000000), DXGI_FORMAT_B8G8R8A8_UNORM},
        {MaskFormat(rgb, 32, 0xff0000, 0xff00, 0xff, 0), DXGI_FORMAT_B8G8R8X8_UNORM},
        {MaskFormat(rgb, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000), DXGI_FORMAT_R10G10B10A2_UNORM},
        {MaskFormat(rgb, 32, 0xffffffff, 0, 0, 0), DXGI_FORMAT_R32_FLOAT},
        {MaskFormat(rgb, 16, 0x7c00, 0x3e0, 0x1f, 0x8000), DXGI_FORMAT_B5G5R5A1_UNORM},
        {MaskFormat(rgb, 16, 0xf800, 0x7e0, 0x1f, 0), DXGI_FORMAT_B5G6R5_UNORM},
        {MaskFormat(rgb, 16, 0xf00, 0xf0, 0xf, 0xf000), DXGI_FORMAT_B4G4R4A4_UNORM},
        {MaskFormat(lum, 8, 0xff, 0, 0, 0), DXGI_FORMAT_R8_UNORM},
        {MaskFormat(lum, 16, 0xffff, 0, 0, 0), DXGI_FORMAT_R16_UNORM},
        {MaskFormat(lum, 16, 0xff, 0, 0, 0xff00), DXGI_FORMAT_R8G8_UNORM},
        {MaskFormat(dds::kFlagAlpha, 8, 0, 0, 0, 0xff), DXGI_FORMAT_A8_UNORM},
        {dds::CodeFormat(dds::FourCC("DXT1")), DXGI_FORMAT_BC1_UNORM},
        {dds::CodeFormat(dds::FourCC("DXT2")), DXGI_FORMAT_BC2_UNORM},
        {dds::CodeFormat(dds::FourCC("DXT3")), DXGI_FORMAT_BC2_UNORM},
        {dds::CodeFormat(dds::FourCC("DXT4")), DXGI_FORMAT_BC3_UNORM},
        {dds::CodeFormat(dds::FourCC("DXT5")), DXGI_FORMAT_BC3_UNORM},
        {dds::CodeFormat(dds::FourCC("ATI1")), DXGI_FORMAT_BC4_UNORM},
        {dds::CodeFormat(dds::FourCC("BC4U")), DXGI_FORMAT_BC4_UNORM},
        {dds::CodeFormat(dds::FourCC("BC4S")), DXGI_FORMAT_BC4_SNORM},
        {dds::CodeFormat(dds::FourCC("ATI2")), DXGI_FORMAT_BC5_UNORM},
        {dds::CodeFormat(dds::FourCC("BC5U")), DXGI_FORMAT_BC5_UNORM},
        {dds::CodeFormat(dds::FourCC("BC5S")), DXGI_FORMAT_BC5_SNORM},
        {dds::CodeFormat(dds::FourCC("RGBG")), DXGI_FORMAT_R8G8_B8G8_UNORM},
        {dds::CodeFormat(dds::FourCC("GRGB")), DXGI_FORMAT_G8R8_G8B8_UNORM},
        {dds::CodeFormat(dds::FourCC("YUY2")), DXGI_FORMAT_YUY2},
        {dds::CodeFormat(36), DXGI_FORMAT_R16G16B16A16_UNORM},
        {dds::CodeFormat(110), DXGI_FORMAT_R16G16B16A16_SNORM},
        {dds::CodeFormat(111), DXGI_FORMAT_R16_FLOAT},
        {dds::CodeFormat(112), DXGI_FORMAT_R16G16_FLOAT},
        {dds::CodeFormat(113), DXGI_FORMAT_R16G16B16A16_FLOAT},
        {dds::CodeFormat(114), DXGI_FORMAT_R32_FLOAT},
        {dds::CodeFormat(115), DXGI_FORMAT_R32G32_FLOAT},
        {dds::CodeFormat(116), DXGI_FORMAT_R32G32B32A32_FLOAT},
        // Near misses: one mask off, a wrong bit count, an unknown code.
        {MaskFormat(rgb, 32, 0xff, 0xff00, 0xff0000, 0x7f000000), DXGI_FORMAT_UNKNOWN},
        {MaskFormat(rgb, 24, 0xff0000, 0xff00, 0xff, 0), DXGI_FORMAT_UNKNOWN},
        {MaskFormat(lum, 8, 0xff, 0, 0, 0xff), DXGI_FORMAT_UNKNOWN},
        {MaskFormat(dds::kFlagAlpha, 16, 0, 0, 0, 0xffff), DXGI_FORMAT_UNKNOWN},
        {dds::CodeFormat(dds::FourCC("DX10")), DXGI_FORMAT_UNKNOWN},
        {dds::CodeFormat(117), DXGI_FORMAT_UNKNOWN},
        {MaskFormat(0, 32, 0xff, 0xff00, 0xff0000, 0xff000000), DXGI_FORMAT_UNKNOWN},
        // The first flag present decides: RGB before luminance, alpha and code.
        {MaskFormat(rgb | lum, 8, 0xff, 0, 0, 0), DXGI_FORMAT_UNKNOWN},
        {MaskFormat(lum | dds::kFlagAlpha, 8, 0xff, 0, 0, 0), DXGI_FORMAT_R8_UNORM},
        {{32, rgb | dds::kFlagFourCC, dds::FourCC("DXT1"), 32, 0xff, 0xff00, 0xff0000, 0xff000000},
         DXGI_FORMAT_R8G8B8A8_UNORM},
        {{32, dds::kFlagAlpha | dds::kFlagFourCC, dds::FourCC("DXT1"), 16, 0, 0, 0, 0}, DXGI_FORMAT_UNKNOWN},
    };
    // The case index goes into the message, because many entries share the same expected format.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(DxgiFormatFromDdsPixelFormat(cases[i].pf), cases[i].expected) << "case " << i;
}

TEST(DdsPixelFormatTest, BitsPerPixelAtEveryRangeEdge)
{
    // The pairs sit at both ends of each range of format numbers with the same size. For example,
    // 1 to 4 are the 128-bit four-channel formats, 66 is the 1-bit format, and 70 to 72 are 4-bit
    // BC1. 116 and 0xFFFFFFFF lie past the table and give 0.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},    {1, 128},  {4, 128},  {5, 96},   {8, 96},  {9, 64},   {22, 64},  {23, 32}, {47, 32},
        {48, 16},  {59, 16},  {60, 8},   {65, 8},   {66, 1},  {67, 32},  {69, 32},  {70, 4},  {72, 4},
        {73, 8},   {78, 8},   {79, 4},   {81, 4},   {82, 8},  {84, 8},   {85, 16},  {86, 16}, {87, 32},
        {93, 32},  {94, 8},   {99, 8},   {100, 32}, {101, 32}, {102, 64}, {103, 12}, {104, 24}, {105, 24},
        {106, 12}, {107, 32}, {108, 64}, {109, 64}, {110, 12}, {111, 8},  {113, 8},  {114, 16}, {115, 16},
        {116, 0},  {0xFFFFFFFF, 0},
    };
    for (const auto& [format, bits] : cases)
        EXPECT_EQ(FormatBitsPerPixel(DXGI_FORMAT(format)), bits) << format;
}

} // namespace
