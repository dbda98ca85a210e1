// A fresh run of the generator writes the same bytes as the build's tree:
// the output is deterministic and the build's copy is complete. (The build
// tree may hold more: the music, settings saved by a program run there.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "AssetTreeTest.h"

namespace {

namespace fs = std::filesystem;

// Collects regular files only, as paths relative to root, sorted so that two trees compare as
// plain vectors. A missing root throws.
std::vector<fs::path> FilesUnder(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root));
    std::sort(files.begin(), files.end());
    return files;
}

class GeneratorRun : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the writable string buffer carries the created
        // directory's name back.
        std::string templ = (fs::temp_directory_path() / "corvadel-assetgen-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_Dir = templ;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(m_Dir, ec);
    }
    fs::path m_Dir;
};

TEST_F(GeneratorRun, FreshRunMatchesTheBuildTreeByteForByte) {
    // Every path is single-quoted for the shell, so spaces in paths survive.
    std::string cmd = std::string("'") + CORVADEL_ASSETGEN + "' --out '" + (m_Dir / "assets").string() +
                      "' --fuzz-seeds '" + (m_Dir / "seeds").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    auto fresh = FilesUnder(m_Dir / "assets");
    EXPECT_GT(fresh.size(), 40u);
    // Only fresh files are looked up in the build tree, because the build tree may hold extra
    // files. Models alone is compared in both directions, so leftover models fail.
    for (const fs::path& rel : fresh)
        EXPECT_TRUE(assettest::ReadBytes(m_Dir / "assets" / rel) == assettest::ReadBytes(assettest::AssetDir() / rel))
            << rel;
    auto built = FilesUnder(assettest::AssetDir() / "Models");
    EXPECT_EQ(FilesUnder(m_Dir / "assets/Models"), built) << "no stale model files";
    for (const fs::path& rel : FilesUnder(m_Dir / "seeds"))
        EXPECT_TRUE(assettest::ReadBytes(m_Dir / "seeds" / rel) == assettest::ReadBytes(fs::path(CORVADEL_FUZZ_SEED_DIR) / rel))
            << rel;
}

TEST(FuzzSeeds, EachReaderHasValidSeeds) {
    const fs::path root = CORVADEL_FUZZ_SEED_DIR;
    // Each reader's seed folder needs at least two files.
    for (const char* dir : {"dds", "tga", "gzip", "qmx", "settings"}) EXPECT_GE(FilesUnder(root / dir).size(), 2u) << dir;
    for (const fs::path& rel : FilesUnder(root / "dds")) {
        assettest::DdsInfo info;
        EXPECT_TRUE(assettest::ParseDds(assettest::ReadBytes(root / "dds" / rel), info)) << rel;
    }
    for (const fs::path& rel : FilesUnder(root / "gzip")) {
        std::vector<uint8_t> bytes = assettest::Inflate(assettest::ReadBytes(root / "gzip" / rel));
        EXPECT_FALSE(bytes.empty()) << rel;
    }
    // Both members of the two-member file count.
    auto two = assettest::Inflate(assettest::ReadBytes(root / "gzip/two_members.gz"));
    // Inflate only reaches this size if it carries on past the first member.
    EXPECT_EQ(two.size(), 128u);
}

} // namespace
