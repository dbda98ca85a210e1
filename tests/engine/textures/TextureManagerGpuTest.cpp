// The texture manager on lavapipe with the validation layer on: generated
// textures loaded through the real file reader, DDS reader and upload, then
// copied back and compared with the bytes of the files as read here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <d3d12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DdsChains.h"
#include "GpuTestDevice.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/DDSTextureLoader.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/TextureManager.h"

using Microsoft::WRL::ComPtr;

namespace {

// Generated test textures live under the asset folder fixed at build time by
// CORVADEL_TEST_ASSET_DIR; the keys in the tests below are relative to it, and SetUp hands the
// same folder to the texture manager as its root.
const std::string kTextureDir = CORVADEL_TEST_ASSET_DIR "/Textures/";

// Reads the file as raw bytes; a file that cannot be opened yields an empty vector, which the
// callers' size assertions then catch.
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inflates a gzip file whole with zlib, 64 KiB at a time. The loop ends when gzread returns 0 at
// the end of the stream or a negative value on error, so a damaged stream gives what was read up
// to that point, and an absent file gives an empty vector.
std::vector<uint8_t> ReadGzipFile(const std::string& path)
{
    std::vector<uint8_t> out;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return out;
    uint8_t chunk[65536];
    int got;
    while ((got = gzread(file, chunk, sizeof(chunk))) > 0)
        out.insert(out.end(), chunk, chunk + got);
    gzclose(file);
    return out;
}

// One subresource as tightly packed rows: the texel rows of a plain format,
// the block rows of a compressed one.
struct Level {
    // Bytes in one packed row, without any padding the device adds.
    uint32_t rowBytes;
    // Row count: texel rows for plain formats, or rows of 4 x 4 blocks for block-compressed ones.
    uint32_t rows;
    std::vector<uint8_t> bytes;
};

// The mip chain of a 2-D DDS file, cut from its pixel data by the layout rules.
std::vector<Level> DdsLevels(const std::vector<uint8_t>& file, uint32_t blockBytes, bool compressed)
{
    // The 124-byte DDS header that follows the 4-byte magic, read as 31 words: word 2 is the
    // height, word 3 the width and word 6 the mip count.
    uint32_t header[31];
    std::memcpy(header, file.data() + 4, sizeof(header));
    uint32_t height = header[2], width = header[3], mips = header[6];
    // File offset 84 is the pixel format's FourCC. 'DX10' there means a 20-byte extended header
    // sits between the main header and the pixel data.
    const bool dx10 = std::memcmp(file.data() + 84, "DX10", 4) == 0;
    size_t at = 4 + 124 + (dx10 ? 20 : 0);
    std::vector<Level> levels;
    for (uint32_t mip = 0; mip < mips; ++mip) {
        Level level;
        // Compressed levels round up to whole 4 x 4 blocks, with at least one block. A 5 x 3 BC1
        // level is 2 blocks x 8 bytes = 16 bytes per row and 1 block row. Plain levels are the
        // width times the bytes per texel.
        level.rowBytes = compressed ? std::max(1u, (width + 3) / 4) * blockBytes : width * blockBytes;
        level.rows = compressed ? std::max(1u, (height + 3) / 4) : height;
        const size_t size = size_t(level.rowBytes) * level.rows;
        // A truncated file fails the test and ends the chain early. The level count then differs
        // from the device's, and ExpectSameLevels stops at its size check.
        EXPECT_LE(at + size, file.size()) << "the file is shorter than its chain";
        if (at + size > file.size())
            break;
        level.bytes.assign(file.begin() + at, file.begin() + at + size);
        at += size;
        levels.push_back(std::move(level));
        // Each mip halves both sides, never below 1: 5 x 3 becomes 2 x 1, then 1 x 1.
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return levels;
}

class TextureManagerGpu : public testing::Test {
protected:
    void SetUp() override
    {
        gputest::StartDevice();
        TextureManager::Initialize(std::wstring(kTextureDir.begin(), kTextureDir.end()));
    }
    void TearDown() override { gputest::StopDevice(); }

    // Every subresource of the texture, copied to a readback buffer and
    // packed row by row.
    std::vector<Level> ReadBack(GpuResource& texture)
    {
        // Subresources are numbered mip by mip within each array slice, so count covers every mip
        // of every slice.
        const D3D12_RESOURCE_DESC desc = texture.GetResource()->GetDesc();
        const UINT count = desc.MipLevels * desc.DepthOrArraySize;
        std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts(count);
        std::vector<UINT> rows(count);
        std::vector<UINT64> rowSizes(count);
        UINT64 total = 0;
        // The footprints give each subresource's offset and row pitch in a buffer, with rows
        // padded to the device's pitch alignment. rowSizes holds the unpadded byte count of one
        // row, and total is the buffer size needed for all of them.
        Graphics::Device->GetCopyableFootprints(&desc, 0, count, 0, layouts.data(), rows.data(), rowSizes.data(),
                                                &total);

        // This is a readback heap buffer the CPU can map. It starts in COPY_DEST, as readback
        // resources require.
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC bufferDesc = {};
        bufferDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        bufferDesc.Width = total;
        bufferDesc.Height = 1;
        bufferDesc.DepthOrArraySize = 1;
        bufferDesc.MipLevels = 1;
        bufferDesc.SampleDesc.Count = 1;
        bufferDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ComPtr<ID3D12Resource> readback;
        EXPECT_TRUE(SUCCEEDED(Graphics::Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                                        D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                                        IID_PPV_ARGS(&readback))));
        if (!readback)
            return {};

        CommandRecorder& recorder = CommandRecorder::Begin(L"Texture Readback");
        // The texture moves to COPY_SOURCE for the copies and back to GENERIC_READ afterwards,
        // which is the state the loaders leave it in.
        recorder.Transition(texture, D3D12_RESOURCE_STATE_COPY_SOURCE, true);
        for (UINT i = 0; i < count; ++i) {
            D3D12_TEXTURE_COPY_LOCATION dest = {};
            dest.pResource = readback.Get();
            dest.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
            dest.PlacedFootprint = layouts[i];
            D3D12_TEXTURE_COPY_LOCATION source = {};
            source.pResource = texture.GetResource();
            source.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            source.SubresourceIndex = i;
            // Each subresource is copied to its placed footprint; a null source box copies it
            // whole.
            recorder.GetCommandList()->CopyTextureRegion(&dest, 0, 0, 0, &source, nullptr);
        }
        recorder.Transition(texture, D3D12_RESOURCE_STATE_GENERIC_READ);
        recorder.Finish(true);

        // The buffer is mapped only after Finish(true), and the read range covers all of it.
        void* mapped = nullptr;
        D3D12_RANGE range = {0, static_cast<SIZE_T>(total)};
        EXPECT_TRUE(SUCCEEDED(readback->Map(0, &range, &mapped)));
        if (!mapped)
            return {};
        std::vector<Level> levels;
        for (UINT i = 0; i < count; ++i) {
            Level level{static_cast<uint32_t>(rowSizes[i]), rows[i], {}};
            // Rows are copied one by one from their padded pitch, dropping the padding. The result
            // then compares byte for byte with the tightly packed levels cut from the file.
            for (UINT r = 0; r < rows[i]; ++r) {
                const auto* row = static_cast<const uint8_t*>(mapped) + layouts[i].Offset +
                                  UINT64(r) * layouts[i].Footprint.RowPitch;
                level.bytes.insert(level.bytes.end(), row, row + rowSizes[i]);
            }
            levels.push_back(std::move(level));
        }
        // An empty written range tells the runtime that the CPU changed nothing.
        D3D12_RANGE nothingWritten = {0, 0};
        readback->Unmap(0, &nothingWritten);
        return levels;
    }

    void ExpectSameLevels(const std::vector<Level>& gpu, const std::vector<Level>& file)
    {
        // A level count mismatch stops here. Otherwise sizes and bytes are checked level by level,
        // each under a trace naming the mip.
        ASSERT_EQ(gpu.size(), file.size());
        for (size_t mip = 0; mip < gpu.size(); ++mip) {
            SCOPED_TRACE("mip " + std::to_string(mip));
            EXPECT_EQ(gpu[mip].rowBytes, file[mip].rowBytes);
            EXPECT_EQ(gpu[mip].rows, file[mip].rows);
            EXPECT_TRUE(gpu[mip].bytes == file[mip].bytes) << "texels differ from the file";
        }
    }
};

TEST_F(TextureManagerGpu, DdsMipChainsReadBackEqualToTheFile)
{
    struct Case {
        std::wstring key;
        bool gzip;
        DXGI_FORMAT format;
        uint32_t blockBytes;
        bool compressed;
    };
    // Two DDS files are stored plain and one gzip-compressed. The test inflates the gzip one
    // itself through zlib, while the manager is given the key without the .gz ending.
    const Case cases[] = {
        {L"models/sand.dds", false, DXGI_FORMAT_BC1_UNORM_SRGB, 8, true},
        {L"models/stone_normal.dds", false, DXGI_FORMAT_R8G8B8A8_UNORM, 4, false},
        {L"models/rust.dds", true, DXGI_FORMAT_BC1_UNORM_SRGB, 8, true},
    };
    for (const Case& c : cases) {
        const std::string path = kTextureDir + std::string(c.key.begin(), c.key.end());
        SCOPED_TRACE(path);
        const std::vector<uint8_t> file = c.gzip ? ReadGzipFile(path + ".gz") : ReadWholeFile(path);
        ASSERT_GT(file.size(), 128u) << "generated texture missing";

        // Only the BC1 cases ask for sRGB, so the flag follows from the expected format.
        const bool sRGB = c.format == DXGI_FORMAT_BC1_UNORM_SRGB;
        ManagedTexture* texture = TextureManager::LoadDdsTexture(c.key, sRGB);
        ASSERT_TRUE(texture->IsValid());
        const D3D12_RESOURCE_DESC desc = texture->GetResource()->GetDesc();
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_GT(desc.MipLevels, 1) << "a chain of mips";
        ExpectSameLevels(ReadBack(*texture), DdsLevels(file, c.blockBytes, c.compressed));
    }
}

// Wide and tall chains down to 1 x 1, plain and block-compressed: every level
// the device holds has the size worked out by hand and the bytes of its own
// place in the file.
TEST_F(TextureManagerGpu, NonSquareDdsChainsReadBackLevelByLevel)
{
    for (const dds::Chain& chain : dds::NonSquareChains()) {
        SCOPED_TRACE(chain.name);
        const std::vector<uint8_t> file = chain.Build().Bytes();
        // These built files carry no DX10 header, so pixel data starts right after the magic and
        // the main header. LevelOffset places each level from that point.
        constexpr size_t kPixelOffset = 4 + sizeof(DdsHeader);
        std::vector<Level> expected;
        for (size_t mip = 0; mip < chain.levels.size(); ++mip) {
            const dds::ChainLevel& level = chain.levels[mip];
            const auto first = file.begin() + kPixelOffset + chain.LevelOffset(mip);
            expected.push_back({level.rowBytes, level.rows,
                                {first, first + size_t(level.rowBytes) * level.rows}});
        }

        const D3D12_CPU_DESCRIPTOR_HANDLE view =
            Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV].Allocate(1);
        ComPtr<ID3D12Resource> loaded;
        ASSERT_EQ(LoadDdsFromMemory(Graphics::Device, file.data(), file.size(), 0, false, &loaded, view), S_OK);
        const D3D12_RESOURCE_DESC desc = loaded->GetDesc();
        EXPECT_EQ(desc.Width, chain.Width());
        EXPECT_EQ(desc.Height, chain.Height());
        EXPECT_EQ(desc.MipLevels, chain.levels.size());
        // The reader leaves the texture ready for shaders.
        GpuResource texture(loaded.Get(), D3D12_RESOURCE_STATE_GENERIC_READ);
        ExpectSameLevels(ReadBack(texture), expected);
    }
}

TEST_F(TextureManagerGpu, TgaFallbackReadsBackAsTheFilesPixelsInRgbaOrder)
{
    const std::vector<uint8_t> file = ReadWholeFile(kTextureDir + "models/stone.tga");
    ASSERT_GT(file.size(), 18u) << "generated texture missing";
    // TGA header fields are little-endian: width at bytes 12-13, height at 14-15 and bits per
    // pixel at 16. Byte 0 is the length of the image ID that follows the 18-byte header.
    const uint32_t width = file[12] | file[13] << 8;
    const uint32_t height = file[14] | file[15] << 8;
    const uint32_t bytesPerPixel = file[16] / 8;
    // Asserts that the file holds the header, the ID and raw pixels with nothing else, so the loop
    // below stays inside the file.
    ASSERT_EQ(file.size(), 18u + file[0] + size_t(width) * height * bytesPerPixel);

    Level expected{width * 4, height, {}};
    // File pixels are stored blue, green, red and optional alpha. Each expected RGBA texel swaps
    // the first and third bytes and takes 255 as alpha for 24-bit pixels. Rows stay in file order.
    for (size_t at = 18 + file[0]; at < file.size(); at += bytesPerPixel)
        expected.bytes.insert(expected.bytes.end(),
                              {file[at + 2], file[at + 1], file[at], uint8_t(bytesPerPixel == 4 ? file[at + 3] : 255)});

    // The name without an ending comes back under the .tga key, so the DDS attempt failed and the
    // TGA file was used.
    ManagedTexture* texture = TextureManager::LoadTexture(L"models/stone", true);
    ASSERT_TRUE(texture->IsValid());
    EXPECT_EQ(texture->GetKey(), L"models/stone.tga");
    EXPECT_EQ(texture->GetResource()->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    ExpectSameLevels(ReadBack(*texture), {expected});
}

TEST_F(TextureManagerGpu, DefaultTexturesHoldTheirTexel)
{
    ManagedTexture* missing = TextureManager::LoadTexture(L"no such texture", false);
    ASSERT_FALSE(missing->IsValid());
    // created is false because the failed load above already made the magenta default. The failed
    // entry shares its view.
    auto [magenta, created] = TextureManager::FindOrCreate(TextureManager::kDefaultMagentaKey);
    ASSERT_FALSE(created);
    EXPECT_EQ(missing->GetSRV().ptr, magenta->GetSRV().ptr);
    // The magenta texel's alpha byte is 0, and it is checked exactly as stored.
    ExpectSameLevels(ReadBack(*magenta), {Level{4, 1, {255, 0, 255, 0}}});
    ExpectSameLevels(ReadBack(*TextureManager::GetDefaultBlackTexture()), {Level{4, 1, {0, 0, 0, 0}}});
}

} // namespace
