// The TGA reader on its own: which files it takes, where it finds the
// pixels, and the byte order and row order of what it hands back.
#include <gtest/gtest.h>

#include <string>

#include "TgaBuilder.h"
#include "engine/resources/TgaReader.h"

namespace {

// Lets each case pass a vector's bytes as the pointer and length the reader takes.
bool Read(const std::vector<uint8_t>& bytes, Tga::Image& image) { return Tga::Read(bytes.data(), bytes.size(), image); }

TEST(TgaReader, SwapsBlueAndRedAndKeepsFileRowOrder)
{
    // For 24 bits, the first file bytes 10, 20, 30 are B, G, R and come back as 30, 20, 10 with
    // alpha 255. For 32 bits, the fourth byte, 40, is kept as alpha.
    struct Case {
        uint8_t bits;
        // Texels of the 2 x 2 image, row by row, as R, G, B, A.
        std::vector<uint8_t> texels;
    };
    // File bytes count 10, 20, 30, ... in file order.
    const Case cases[] = {
        {24, {30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255, 120, 110, 100, 255}},
        {32, {30, 20, 10, 40, 70, 60, 50, 80, 110, 100, 90, 120, 150, 140, 130, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bits));
        // 0x20 marks a top-left origin and 0x00 a bottom-left one, and both must give the same
        // texels.
        for (uint8_t descriptor : {uint8_t(0x20), uint8_t(0x00)}) {
            tga::File file = tga::Image(2, 2, c.bits);
            file.descriptor = descriptor; // the origin bit does not flip the rows
            Tga::Image image;
            ASSERT_TRUE(Read(file.Bytes(), image));
            EXPECT_EQ(image.width, 2u);
            EXPECT_EQ(image.height, 2u);
            EXPECT_EQ(image.pixels, c.texels);
        }
    }
}

TEST(TgaReader, SkipsTheImageIdAndAColourMap)
{
    // The pixels start at 18 + 5 ID bytes + 3 × 2 map bytes = 29. Reading 30, 20, 10 there shows
    // that all 11 bytes before them were skipped.
    tga::File file = tga::Image(1, 1, 24);
    file.id = {1, 2, 3, 4, 5};
    file.colorMapType = 1;
    file.colorMapLength = 3;
    file.colorMapEntryBits = 15; // two bytes an entry
    Tga::Image image;
    ASSERT_TRUE(Read(file.Bytes(), image));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{30, 20, 10, 255}));
}

TEST(TgaReader, RefusesWhatIsNotAnUncompressedTrueColourImageInsideTheFile)
{
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    // Builds the valid 3 x 2, 32-bit image, then changes it before serialising, so the header can
    // claim what the body does not hold.
    auto with = [](auto change) {
        tga::File file = tga::Image(3, 2, 32);
        change(file);
        return file.Bytes();
    };
    // Works on its own copy, so the shared whole image is left unchanged.
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // 18 header bytes + 3 × 2 × 4 pixel bytes = 42 bytes.
    const std::vector<uint8_t> whole = tga::Image(3, 2, 32).Bytes();
    const Case cases[] = {
        {"empty", {}},
        {"header one byte short", cut(whole, 17)},
        {"header only", cut(whole, 18)},
        {"last pixel one byte short", cut(whole, whole.size() - 1)},
        {"run-length true colour", with([](tga::File& f) { f.imageType = 10; })},
        {"colour-mapped", with([](tga::File& f) { f.imageType = 1; })},
        {"grey", with([](tga::File& f) { f.imageType = 3; })},
        {"no image data", with([](tga::File& f) { f.imageType = 0; })},
        {"16 bits", with([](tga::File& f) { f.bitsPerPixel = 16; })},
        {"8 bits", with([](tga::File& f) { f.bitsPerPixel = 8; })},
        {"0 bits", with([](tga::File& f) { f.bitsPerPixel = 0; })},
        {"33 bits", with([](tga::File& f) { f.bitsPerPixel = 33; })},
        {"zero width", with([](tga::File& f) { f.width = 0; })},
        {"zero height", with([](tga::File& f) { f.height = 0; })},
        {"wider than any texture", with([](tga::File& f) { f.width = 16385; })},
        // 64 bits: 16384 x 16384 x 4 passes any 32-bit product of fewer bytes.
        {"huge size, few bytes", with([](tga::File& f) { f.width = f.height = 16384; })},
        // 4 bytes follow byte 18, but only 1 follows the 3-byte ID.
        {"pixels past the end once the ID is skipped", [&] {
             // The whole file is 18 + 3 + 4 = 25 bytes, and the cut to 22 leaves one pixel byte.
             tga::File file = tga::Image(1, 1, 32);
             file.id.assign(3, 0);
             return cut(file.Bytes(), 22);
         }()},
        {"colour map pushes the pixels past the end", with([](tga::File& f) {
             // One 24-bit entry adds 3 bytes before the pixels, and 23 of the 24 pixel bytes
             // remain.
             f.colorMapType = 1;
             f.colorMapLength = 1;
             f.colorMapEntryBits = 24;
             f.pixels.resize(f.pixels.size() - 1);
         })},
    };
    for (const Case& c : cases) {
        Tga::Image image;
        EXPECT_FALSE(Read(c.bytes, image)) << c.name;
    }
    Tga::Image image;
    // A null buffer of length zero is refused as well.
    EXPECT_FALSE(Tga::Read(nullptr, 0, image));
}

TEST(TgaReader, TakesAFileOfExactlyTheSizeItsHeaderGives)
{
    for (uint8_t bits : {uint8_t(24), uint8_t(32)}) {
        const std::vector<uint8_t> bytes = tga::Image(5, 3, bits).Bytes();
        // 5 x 3 gives 18 + 45 = 63 bytes at 24 bits and 18 + 60 = 78 at 32, with nothing after the
        // pixels.
        ASSERT_EQ(bytes.size(), 18u + 5 * 3 * bits / 8);
        Tga::Image image;
        ASSERT_TRUE(Read(bytes, image)) << int(bits);
        // The output has 4 bytes a texel at either depth, so 60.
        EXPECT_EQ(image.pixels.size(), 5u * 3 * 4);
    }
}

} // namespace
