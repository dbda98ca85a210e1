// Writes the working-directory tree the demo reads (models, textures, sky,
// sprites), the music loop as a WAV for the encoder, and the fuzz seeds.
//   corvadel_assetgen --out DIR [--wav FILE] [--fuzz-seeds DIR]
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "DdsWriter.h"
#include "FileOutput.h"
#include "FuzzSeeds.h"
#include "Models.h"
#include "Music.h"
#include "SkyBox.h"
#include "Textures.h"

namespace {

constexpr const char* kTextureFolder = "Textures";

int Usage() {
    std::fprintf(stderr, "usage: corvadel_assetgen --out DIR [--wav FILE] [--fuzz-seeds DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path out, wav, seeds;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--out")) out = argv[i + 1];
        else if (!std::strcmp(argv[i], "--wav")) wav = argv[i + 1];
        else if (!std::strcmp(argv[i], "--fuzz-seeds")) seeds = argv[i + 1];
        else return Usage();
    }
    if (out.empty() || argc % 2 == 0) return Usage();
    try {
        using namespace assetgen;
        // These folders hold nothing but generated files; clearing them drops
        // whatever an older generator wrote. The rest of the tree (settings
        // the programs save there) is left alone.
        std::filesystem::remove_all(out / kModelFolder);
        std::filesystem::remove_all(out / kTextureFolder);
        WriteModels(out);
        const auto textures = out / kTextureFolder;
        WriteTextures(textures);
        WriteFile(textures / kSkyPath, EncodeDds(BuildSkyTexture()));
        if (!wav.empty()) WriteMusicWav(wav);
        if (!seeds.empty()) WriteFuzzSeeds(seeds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvadel_assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
