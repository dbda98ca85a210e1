// The music loop: the encoded file decodes to 30-60 s of 44.1 kHz stereo,
// and the synthesised loop joins its end to its start without a jump.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>

#include "AssetTreeTest.h"
#include "Music.h"

namespace {

TEST(MusicFile, DecodesToHalfAMinuteOrSoOfStereo) {
    ASSERT_EQ(mpg123_init(), MPG123_OK);
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    ASSERT_NE(h, nullptr);
    // Gapless decoding trims the encoder's padding, so the decoded length matches the loop.
    mpg123_param(h, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    ASSERT_EQ(mpg123_open(h, (assettest::AssetDir() / "drovenstepz.mp3").c_str()), MPG123_OK);
    long rate = 0;
    int channels = 0, encoding = 0;
    ASSERT_EQ(mpg123_getformat(h, &rate, &channels, &encoding), MPG123_OK);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    // The sums below assume signed 16-bit samples, which makes 4 bytes per stereo frame.
    ASSERT_EQ(encoding, MPG123_ENC_SIGNED_16);
    std::vector<unsigned char> buffer(1 << 16);
    size_t bytes = 0;
    double sumSquares = 0;
    int rc;
    do {
        size_t done = 0;
        rc = mpg123_read(h, buffer.data(), buffer.size(), &done);
        bytes += done; // the last block arrives together with MPG123_DONE
        const int16_t* s = reinterpret_cast<const int16_t*>(buffer.data());
        for (size_t i = 0; i < done / 2; ++i) sumSquares += double(s[i]) * s[i];
    } while (rc == MPG123_OK);
    // Reading stops at any code other than OK, and DONE is the only expected end.
    EXPECT_EQ(rc, MPG123_DONE);
    mpg123_close(h);
    mpg123_delete(h);
    double seconds = double(bytes) / (4.0 * 44100);
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 60.0);
    // The formula counts four beats per bar at kMusicBeatsPerMinute.
    EXPECT_NEAR(seconds, double(assetgen::kMusicBars) * 4 * 60 / assetgen::kMusicBeatsPerMinute, 0.05)
        << "gapless decoding gives the loop's own length";
    // Root mean square over bytes / 2 samples, scaled so that full range is 1.
    double rms = std::sqrt(sumSquares / (bytes / 2)) / 32768.0;
    EXPECT_GT(rms, 0.05) << "not silence";
}

TEST(MusicLoop, EndJoinsStartLikeAnyOtherNeighbouringSamples) {
    std::vector<int16_t> pcm = assetgen::SynthesizeMusic();
    const size_t frames = pcm.size() / 2;
    // The loop must be exactly 32 seconds of interleaved stereo.
    ASSERT_EQ(frames, size_t(assetgen::kMusicSampleRate) * 32);
    for (int c = 0; c < 2; ++c) {
        std::vector<int> steps;
        // The int16 samples promote to int before subtracting, so a difference cannot overflow.
        for (size_t i = 1; i < frames; ++i) steps.push_back(std::abs(pcm[2 * i + c] - pcm[2 * (i - 1) + c]));
        // nth_element finds the 99.9th-percentile step in linear time; with a million steps that
        // is index 999000.
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
        int p999 = steps[steps.size() * 999 / 1000];
        // The seam is the step from the last frame back round to the first.
        int seam = std::abs(pcm[c] - pcm[2 * (frames - 1) + c]);
        EXPECT_LE(seam, p999) << "channel " << c;
    }
}

} // namespace
