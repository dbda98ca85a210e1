// Texture files under "Textures/": headers consistent with their sizes, the
// block data decoding (with a decoder of the test's own) close to the
// painted source, and the sky and sprite shapes the program expects.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "AssetTreeTest.h"
#include "Image.h"
#include "SkyBox.h"
#include "Textures.h"

namespace {

using namespace assettest;

// Files ending in ".gz" are inflated in memory, so callers parse the same DDS bytes whether the
// tree stores them plain or compressed.
std::vector<uint8_t> ReadTexture(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return path.extension() == ".gz" ? Inflate(bytes) : bytes;
}

// A parsed header kept next to the whole file's bytes, which Level indexes into.
struct DdsFile {
    DdsInfo info;
    std::vector<uint8_t> bytes;
    // Level `mip` of face `face`.
    const uint8_t* Level(uint32_t face, uint32_t mip) const {
        // Data lies face after face, each face holding its whole mip chain from largest to
        // smallest, so the walk adds the size of every earlier level; face 1, mip 0 skips all of
        // face 0's levels. A mip at or past info.mips gives nullptr.
        size_t offset = info.dataOffset;
        for (uint32_t f = 0; f <= face; ++f)
            for (uint32_t m = 0; m < info.mips; ++m) {
                if (f == face && m == mip) return &bytes[offset];
                // Each level halves width and height but never goes below 1: a 5x3 texture's level
                // 2 is 1x1.
                offset += LevelBytes(info.dxgiFormat, std::max(1u, info.width >> m), std::max(1u, info.height >> m));
            }
        return nullptr;
    }
};

DdsFile LoadDds(const std::filesystem::path& path) {
    DdsFile f;
    f.bytes = ReadTexture(path);
    // A parse failure is recorded without stopping, so the calling test goes on with the returned
    // file.
    EXPECT_TRUE(ParseDds(f.bytes, f.info)) << path;
    return f;
}

TEST(TextureFiles, EveryDdsHeaderAccountsForExactlyItsBytes) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(AssetDir() / "Textures")) {
        std::string name = entry.path().filename().string();
        // Matching ".dds" anywhere in the name counts gzipped "x.dds.gz" files as well.
        if (name.find(".dds") == std::string::npos) continue;
        ++count;
        DdsFile f = LoadDds(entry.path());
        ASSERT_GT(f.info.width, 0u) << name;
        ASSERT_GT(f.info.height, 0u) << name;
        int chain = assetgen::FullMipCount(int(f.info.width), int(f.info.height));
        // A partial chain is allowed, one longer than width and height permit is not.
        EXPECT_LE(int(f.info.mips), chain) << name;
        size_t expected = f.info.dataOffset;
        // Every face has the same level sizes, hence the multiplication by the face count; any
        // extra or missing byte fails the check.
        for (uint32_t m = 0; m < f.info.mips; ++m)
            expected += f.info.faces * LevelBytes(f.info.dxgiFormat, std::max(1u, f.info.width >> m),
                                                  std::max(1u, f.info.height >> m));
        EXPECT_EQ(f.bytes.size(), expected) << name;
    }
    // Guards against a walk that finds almost nothing and passes trivially.
    EXPECT_GT(count, 20u);
}

// Root mean square difference over channels firstChannel to firstChannel + channels - 1 of two
// equally laid out RGBA8 buffers: 0 and 3 for colour, 3 and 1 for alpha.
double Rms(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int firstChannel, int channels) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = firstChannel; c < firstChannel + channels; ++c, ++n) sum += std::pow(double(a[i + c]) - b[i + c], 2);
    return std::sqrt(sum / n);
}

// A throwaway DdsTexture lets the expected format number come from the writer's own DxgiFormatOf
// mapping.
uint32_t ExpectedFormat(const assetgen::TextureSpec& spec) {
    assetgen::DdsTexture t;
    t.format = spec.format;
    t.srgbFormat = spec.srgbFormat;
    return assetgen::DxgiFormatOf(t);
}

TEST(TextureFiles, EveryLevelDecodesCloseToThePaintedSource) {
    for (const assetgen::TextureSpec& spec : assetgen::AllTextures()) {
        // TGA textures are checked byte for byte in their own test.
        if (spec.container == assetgen::TextureContainer::Tga32) continue;
        SCOPED_TRACE(spec.path);
        auto path = AssetDir() / "Textures" / spec.path;
        // Gzip textures are stored only with the ".gz" suffix added to the listed path.
        if (spec.container == assetgen::TextureContainer::DdsGzip) {
            EXPECT_FALSE(std::filesystem::exists(path)) << "only the compressed companion should exist";
            path += ".gz";
        }
        DdsFile f = LoadDds(path);
        EXPECT_EQ(f.info.dxgiFormat, ExpectedFormat(spec));
        EXPECT_EQ(f.info.dx10, spec.header == assetgen::DdsHeader::Dx10);
        // The source is repainted and mipped the way the generator does it, so file level m is
        // compared with level m of a fresh chain.
        auto source = assetgen::BuildMipChain(assetgen::PaintTexture(spec), assetgen::ColorSpaceOf(spec), spec.mipLevels);
        ASSERT_EQ(f.info.mips, source.size());
        ASSERT_EQ(f.info.width, uint32_t(source[0].width));
        for (uint32_t m = 0; m < f.info.mips; ++m) {
            const auto& want = source[m].rgba;
            auto got = DecodeLevel(f.info.dxgiFormat, f.Level(0, m), source[m].width, source[m].height);
            // Uncompressed levels must match byte for byte.
            if (spec.format == assetgen::DdsFormat::Rgba8) {
                EXPECT_EQ(got, want) << "level " << m;
                continue;
            }
            // Colour may drift by an RMS of 5 at level 0 and 10 below it.
            EXPECT_LT(Rms(got, want, 0, 3), m == 0 ? 5.0 : 10.0) << "colour, level " << m;
            // Eight alpha steps a block: small levels, where one block spans
            // the whole shape, come out coarser.
            if (spec.format == assetgen::DdsFormat::Bc3) EXPECT_LT(Rms(got, want, 3, 1), m == 0 ? 6.0 : 12.0) << "alpha, level " << m;
            else EXPECT_EQ(Rms(got, std::vector<uint8_t>(got.size(), 255), 3, 1), 0.0) << "BC1 kept opaque";
        }
    }
}

// The lighting reads gloss from the length of the decoded normal: level 0
// holds unit vectors that face out of the surface.
TEST(TextureFiles, NormalMapsHoldUnitVectorsFacingOut) {
    // Counts normal maps so a tree with too few of them fails.
    size_t maps = 0;
    for (const assetgen::TextureSpec& spec : assetgen::AllTextures()) {
        if (spec.role != assetgen::TextureRole::Normal) continue;
        SCOPED_TRACE(spec.path);
        ++maps;
        DdsFile f = LoadDds(AssetDir() / "Textures" / spec.path);
        auto texels = DecodeLevel(f.info.dxgiFormat, f.Level(0, 0), f.info.width, f.info.height);
        double tilt = 0;
        for (size_t i = 0; i < texels.size(); i += 4) {
            // Byte b maps to b / 127.5 - 1: 0 gives -1, 255 gives 1 and 128 about 0.004.
            double x = texels[i] / 127.5 - 1, y = texels[i + 1] / 127.5 - 1, z = texels[i + 2] / 127.5 - 1;
            ASSERT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0, 0.03) << "texel " << i / 4;
            ASSERT_GT(z, 0.2) << "texel " << i / 4;
            // Tilt is the largest sideways length seen, zero for a map pointing straight out
            // everywhere.
            tilt = std::max(tilt, std::hypot(x, y));
        }
        // Only maps of a flat surface may point straight out everywhere.
        if (spec.surface != "flat") {
            EXPECT_GT(tilt, 0.2) << "the map has relief";
        }
    }
    EXPECT_GE(maps, 5u);
}

TEST(TextureFiles, TgaIsUncompressedTrueColourTopRowFirst) {
    for (const assetgen::TextureSpec& spec : assetgen::AllTextures()) {
        if (spec.container != assetgen::TextureContainer::Tga32) continue;
        SCOPED_TRACE(spec.path);
        // Drops the four characters of ".tga", so "x.tga" gives "x".
        auto base = spec.path.substr(0, spec.path.size() - 4);
        EXPECT_FALSE(std::filesystem::exists(AssetDir() / "Textures" / (base + ".dds"))) << "the DDS lookup must miss";
        std::vector<uint8_t> f = ReadBytes(AssetDir() / "Textures" / spec.path);
        ASSERT_GE(f.size(), 18u);
        EXPECT_EQ(f[0], 0) << "no ID field";
        EXPECT_EQ(f[1], 0) << "no colour map";
        EXPECT_EQ(f[2], 2) << "uncompressed true-colour";
        EXPECT_EQ(f[16], 32);
        EXPECT_EQ(f[17] & 0x20, 0x20) << "top-left origin, as the reader takes rows";
        // Width and height are 16-bit fields stored low byte first at bytes 12 and 14: bytes 0x00,
        // 0x01 give 256.
        int w = f[12] | f[13] << 8, h = f[14] | f[15] << 8;
        // An 18-byte header, then w * h four-byte pixels and nothing after them.
        ASSERT_EQ(f.size(), 18u + size_t(w) * h * 4);
        assetgen::Image source = assetgen::PaintTexture(spec);
        ASSERT_EQ(w, source.width);
        ASSERT_EQ(h, source.height);
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t* p = &f[18 + i * 4];
            const uint8_t* s = &source.rgba[i * 4];
            // The file holds B, G, R, A where the painted image holds R, G, B, A.
            ASSERT_TRUE(p[0] == s[2] && p[1] == s[1] && p[2] == s[0] && p[3] == s[3]) << "pixel " << i;
        }
    }
}

// The texture tree must hold at least one file for every kind listed at the end.
TEST(TextureFiles, TreeCoversEveryReaderPath) {
    std::set<std::string> kinds;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(AssetDir() / "Textures")) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".tga") kinds.insert("tga");
        if (entry.path().extension() == ".gz") kinds.insert("gz");
        if (name.find(".dds") == std::string::npos) continue;
        DdsFile f = LoadDds(entry.path());
        std::string header = f.info.dx10 ? "dx10" : "legacy";
        kinds.insert(header);
        // Format numbers as DdsWriter.h names them: 71 and 72 are BC1, 77 and 78 BC3, 28 and 29
        // RGBA8, each plain and sRGB.
        if (f.info.dxgiFormat == 71 || f.info.dxgiFormat == 72) kinds.insert("bc1");
        if (f.info.dxgiFormat == 77 || f.info.dxgiFormat == 78) kinds.insert("bc3");
        // RGBA8 counts only with more than one mip level.
        if ((f.info.dxgiFormat == 28 || f.info.dxgiFormat == 29) && f.info.mips > 1) kinds.insert("rgba8-mips");
        if (f.info.faces == 6) kinds.insert("cube");
    }
    // Set equality needs each kind to turn up at least once.
    EXPECT_EQ(kinds, (std::set<std::string>{"bc1", "bc3", "cube", "dx10", "gz", "legacy", "rgba8-mips", "tga"}));
}

// Rec. 709 luma weights on red, green and blue.
double Luma(const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

TEST(SkyTexture, IsAnRgba8CubeWithGradientSunAndClouds) {
    DdsFile f = LoadDds(AssetDir() / "Textures" / assetgen::kSkyPath);
    ASSERT_EQ(f.info.faces, 6u);
    ASSERT_EQ(f.info.dxgiFormat, 28u);
    ASSERT_EQ(f.info.width, f.info.height);
    EXPECT_EQ(int(f.info.mips), assetgen::FullMipCount(int(f.info.width), int(f.info.height)));
    const uint32_t n = f.info.width;
    std::vector<std::vector<uint8_t>> faces;
    // Faces are in the writer's +X, -X, +Y, -Y, +Z, -Z order, so face 2 is +Y, 3 is -Y and 4 is
    // +Z.
    for (uint32_t face = 0; face < 6; ++face) faces.push_back(DecodeLevel(28, f.Level(face, 0), n, n));
    // Returns the texel at (x, y) of a face whose rows are n texels long.
    auto at = [&](int face, uint32_t x, uint32_t y) { return &faces[face][(size_t(y) * n + x) * 4]; };

    // Bluer overhead than along the horizon, darker below it.
    double zenithBlue = 0, horizonBlue = 0, horizonLuma = 0, groundLuma = 0;
    for (uint32_t x = 0; x < n; ++x) {
        // The middle row of +Y looks overhead; the row two above the middle of +Z looks just above
        // the horizon.
        const uint8_t* z = at(2, x, n / 2);
        const uint8_t* h = at(4, x, n / 2 - 2); // just above the horizon
        // Blue minus red, averaged over the row, so a bluer sky scores higher.
        zenithBlue += (int(z[2]) - int(z[0])) / double(n);
        horizonBlue += (int(h[2]) - int(h[0])) / double(n);
        horizonLuma += Luma(h) / n;
        // The middle row of -Y looks down at the ground.
        groundLuma += Luma(at(3, x, n / 2)) / n;
    }
    EXPECT_GT(zenithBlue, horizonBlue + 30);
    EXPECT_LT(groundLuma, horizonLuma - 40);

    // The sun disc: saturated texels, all near the default sun direction.
    size_t sunTexels = 0, cloudTexels = 0;
    for (int face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const uint8_t* p = at(face, x, y);
                assetgen::Vec3 d = assetgen::CubeTexelDirection(face, int(x), int(y), int(n));
                // Only texels of exactly this colour count as sun.
                if (p[0] == 255 && p[1] == 250 && p[2] == 230) {
                    ++sunTexels;
                    EXPECT_GT(assetgen::Dot(d, assetgen::Normalize({0.3358f, 0.9239f, -0.1835f})), 0.999f);
                }
                // On +Y, bright texels whose red and blue lie within 30 of each other count as
                // cloud.
                if (face == 2 && p[0] > 190 && std::abs(int(p[0]) - int(p[2])) < 30) ++cloudTexels;
            }
    EXPECT_GT(sunTexels, 10u);
    // Clouds must cover more than a fiftieth of the +Y face and less than three quarters.
    EXPECT_GT(cloudTexels, n * n / 50) << "clouds overhead";
    EXPECT_LT(cloudTexels, n * n * 3 / 4) << "and blue sky between them";

    // Faces meet without seams: +Z's right column against +X's left column.
    double diff = 0;
    // Mean brightness difference along the edge +Z and +X share.
    for (uint32_t y = 0; y < n; ++y) diff += std::fabs(Luma(at(4, n - 1, y)) - Luma(at(0, 0, y)));
    EXPECT_LT(diff / n, 6.0);
}

TEST(SpriteTextures, AreSoftEdged64SquareBc3WithFourOrMoreMips) {
    for (const char* name : {"vorlen.dds", "sun1.dds", "tralbo1.dds", "mostre2.dds"}) {
        SCOPED_TRACE(name);
        DdsFile f = LoadDds(AssetDir() / "Textures" / name);
        EXPECT_EQ(f.info.width, 64u);
        EXPECT_EQ(f.info.height, 64u);
        // 77 is the BC3 format without sRGB.
        EXPECT_EQ(f.info.dxgiFormat, 77u);
        EXPECT_GE(f.info.mips, 4u);
        auto texels = DecodeLevel(77, f.Level(0, 0), 64, 64);
        int maxAlpha = 0;
        for (size_t i = 3; i < texels.size(); i += 4) maxAlpha = std::max(maxAlpha, int(texels[i]));
        EXPECT_GT(maxAlpha, 128);
        // Indices 0, 63, 4032 and 4095 are the four corners of a 64x64 image, whose alpha must
        // stay below 8.
        for (size_t corner : {0, 63, 64 * 63, 64 * 64 - 1}) EXPECT_LT(texels[corner * 4 + 3], 8);
    }
}

} // namespace
