#include "FuzzSeeds.h"

#include "DdsWriter.h"
#include "FileOutput.h"
#include "SkyBox.h"
#include "Textures.h"

namespace assetgen {

namespace {

Image Gradient(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.Set(x, y, {float(x) / w, float(y) / h, 0.5f}, (x + y) % 3 ? 1.0f : 0.0f);
    return img;
}

DdsTexture Flat(DdsFormat f, DdsHeader h, int w, int hgt, int mips) {
    DdsTexture t;
    t.format = f;
    t.header = h;
    t.faces.push_back(BuildMipChain(Gradient(w, hgt), ColorSpace::Linear, mips));
    return t;
}

} // namespace

void WriteFuzzSeeds(const std::filesystem::path& root) {
    const auto dds = root / "dds";
    WriteFile(dds / "bc1_4x4_3mips.dds", EncodeDds(Flat(DdsFormat::Bc1, DdsHeader::Legacy, 4, 4, 3)));
    WriteFile(dds / "bc3_8x8_dx10.dds", EncodeDds(Flat(DdsFormat::Bc3, DdsHeader::Dx10, 8, 8, 0)));
    WriteFile(dds / "rgba8_5x3_mips.dds", EncodeDds(Flat(DdsFormat::Rgba8, DdsHeader::Legacy, 5, 3, 0)));
    DdsTexture cube = BuildSkyTexture(2);
    WriteFile(dds / "rgba8_cube_2x2.dds", EncodeDds(cube));
    cube.header = DdsHeader::Dx10;
    WriteFile(dds / "rgba8_cube_dx10.dds", EncodeDds(cube));

    const auto tga = root / "tga";
    WriteFile(tga / "rgba_3x2.tga", EncodeTga(Gradient(3, 2), 32));
    WriteFile(tga / "rgb_4x3.tga", EncodeTga(Gradient(4, 3), 24));

    const auto gz = root / "gzip";
    std::vector<uint8_t> payload = EncodeDds(Flat(DdsFormat::Bc1, DdsHeader::Legacy, 8, 8, 0));
    WriteGzipFile(gz / "dds.gz", payload);
    WriteFile(gz / "dds.zlib", ZlibCompress(payload));
    // Two gzip members back to back: the reader must not stop after the first.
    std::vector<uint8_t> twice = GzipCompress(std::vector<uint8_t>(payload.begin(), payload.begin() + 64));
    std::vector<uint8_t> second = GzipCompress(std::vector<uint8_t>(payload.begin() + 64, payload.begin() + 128));
    twice.insert(twice.end(), second.begin(), second.end());
    WriteFile(gz / "two_members.gz", twice);
}

} // namespace assetgen
