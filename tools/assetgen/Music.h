#pragma once
// The music loop: a short synthesised pattern (drums, bass, pad, lead) whose
// note tails wrap around so the end joins the start without a click.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace assetgen {

constexpr int kMusicSampleRate = 44100;
constexpr int kMusicChannels = 2;
constexpr int kMusicBeatsPerMinute = 120;
constexpr int kMusicBars = 16; // 4/4: 32 s at 120 beats a minute

// Interleaved stereo 16-bit samples of exactly one loop.
std::vector<int16_t> SynthesizeMusic();
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& interleaved, int sampleRate, int channels);
void WriteMusicWav(const std::filesystem::path& path);

} // namespace assetgen
