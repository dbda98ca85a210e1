// The music stream end to end: an mp3 made at test time is played through
// SDL's disk driver, and the captured output is compared with an independent
// decode of the same file. SDL's audio state is process-wide, so every case
// that initialises it runs in a forked child.
#include <fmod.hpp>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kHeaderVersion = 0x20209;
constexpr const char* kMusicFile = "drovenstepz.mp3";
constexpr double kClipSeconds = 0.3;
constexpr double kLeftHz = 440.0;
constexpr double kRightHz = 660.0;
constexpr double kAmplitude = 0.4 * 32767.0;

struct ToneFormat {
    long rate;
    int channels;
};

void PrintTo(const ToneFormat& format, std::ostream* out) {
    *out << format.rate << " Hz, " << format.channels << " channel(s)";
}

// The program calls members on null objects; hide the null from the compiler
// so it neither warns nor reasons about it.
template <class T>
T* Opaque(T* pointer) {
    __asm__("" : "+r"(pointer));
    return pointer;
}

std::vector<int16_t> SynthesiseTone(const ToneFormat& format) {
    const size_t frames = static_cast<size_t>(kClipSeconds * format.rate);
    std::vector<int16_t> samples;
    samples.reserve(frames * format.channels);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / format.rate;
        samples.push_back(static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * M_PI * kLeftHz * t))));
        if (format.channels == 2)
            samples.push_back(static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * M_PI * kRightHz * t))));
    }
    return samples;
}

template <class T>
void Put(std::ofstream& out, T value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

void WriteWav(const fs::path& path, const std::vector<int16_t>& samples, const ToneFormat& format) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    const uint16_t blockAlign = static_cast<uint16_t>(format.channels * sizeof(int16_t));
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    Put<uint32_t>(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    Put<uint32_t>(out, 16);
    Put<uint16_t>(out, 1);
    Put<uint16_t>(out, static_cast<uint16_t>(format.channels));
    Put<uint32_t>(out, static_cast<uint32_t>(format.rate));
    Put<uint32_t>(out, static_cast<uint32_t>(format.rate) * blockAlign);
    Put<uint16_t>(out, blockAlign);
    Put<uint16_t>(out, 16);
    out.write("data", 4);
    Put<uint32_t>(out, dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

bool EncodeMp3(const fs::path& wav, const fs::path& mp3, long rate) {
    // --resample pins the output rate to the input's, so lengths stay
    // comparable; the tag in front is what the loop has to seek past.
    const std::string command = "lame --quiet --add-id3v2 --tt tone -b 128 --resample " +
                                std::to_string(rate / 1000.0) + " '" +
                                wav.string() + "' '" + mp3.string() + "'";
    return std::system(command.c_str()) == 0 && fs::exists(mp3);
}

// A decode of our own, sharing nothing with the code under test but libmpg123.
std::vector<int16_t> DecodeReference(const fs::path& mp3, ToneFormat& format) {
    std::vector<int16_t> samples;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle)
        return samples;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    int encoding = 0;
    if (mpg123_open(handle, mp3.c_str()) == MPG123_OK &&
        mpg123_getformat(handle, &format.rate, &format.channels, &encoding) == MPG123_OK) {
        mpg123_format_none(handle);
        mpg123_format(handle, format.rate, format.channels, MPG123_ENC_SIGNED_16);
        std::vector<unsigned char> block(16384);
        for (;;) {
            size_t got = 0;
            const int result = mpg123_read(handle, block.data(), block.size(), &got);
            const auto* first = reinterpret_cast<const int16_t*>(block.data());
            samples.insert(samples.end(), first, first + got / sizeof(int16_t));
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    return samples;
}

// The whole frames of a capture file, read in one block.
std::vector<int16_t> ReadSamples(const fs::path& path, int channels) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error)
        return {};
    const size_t frameBytes = channels * sizeof(int16_t);
    std::vector<int16_t> samples(size / frameBytes * channels);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(int16_t)));
    samples.resize(static_cast<size_t>(in.gcount()) / frameBytes * channels);
    return samples;
}

double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

size_t FirstNonZero(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0)
            return i;
    return samples.size();
}

// Runs `body` in a forked child and returns its exit code (-1 when it died
// of a signal), so a crash or SDL state never reaches the test process.
// The child dies with the test process: SDL catches SIGTERM, and a child left
// playing to the disk driver would grow its capture file without end.
int RunInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(13);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until `count` samples follow the first sound in the capture: the
// device plays silence until it is unpaused, and more of it when the machine
// is loaded. The driver grows the file as fast as it can, so each poll reads
// on from where the last one stopped, and only until the first sound is
// found; after that the file's size is all that matters. The deadline only
// keeps a broken stream from hanging the test.
void WaitForCapture(const fs::path& path, int channels, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const uint64_t frameBytes = channels * sizeof(int16_t);
    std::ifstream in;
    std::vector<char> block(1 << 16);
    uint64_t scanned = 0;
    // A sample is sound when either of its bytes is not zero.
    bool heard = false;
    uint64_t firstSound = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!in.is_open())
            in.open(path, std::ios::binary);
        while (!heard && in.is_open() && std::chrono::steady_clock::now() < deadline) {
            // A read that met the end of the file so far goes on from there next time.
            in.clear();
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            const size_t got = static_cast<size_t>(in.gcount());
            if (got == 0)
                break;
            const auto sound = std::find_if(block.begin(), block.begin() + got, [](char byte) { return byte != 0; });
            if (sound != block.begin() + got) {
                heard = true;
                firstSound = (scanned + (sound - block.begin())) / sizeof(int16_t);
            }
            scanned += got;
        }
        std::error_code error;
        const uint64_t size = fs::file_size(path, error);
        if (heard && !error && size / frameBytes * channels >= firstSound + count)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The five calls exactly as the program makes them.
FMOD_RESULT StartMusic(FMOD_MODE mode, FMOD::System*& system, FMOD::Sound*& sound, FMOD::Channel*& channel) {
    FMOD_RESULT result = FMOD_System_Create(reinterpret_cast<FMOD_SYSTEM**>(&system), kHeaderVersion);
    if (result == FMOD_OK)
        result = system->init(100, 0, nullptr);
    if (result == FMOD_OK)
        result = system->createStream(kMusicFile, FMOD_LOOP_NORMAL, nullptr, &sound);
    if (result == FMOD_OK)
        result = sound->setMode(mode);
    if (result == FMOD_OK)
        result = system->playSound(sound, nullptr, false, &channel);
    return result;
}

class MusicStreamTest : public ::testing::Test {
protected:
    // Writes the tone as an mp3 named like the program's music and decodes it
    // back independently.
    void MakeMusic(ToneFormat format) {
        ASSERT_FALSE(dir_.path().empty());
        source_ = SynthesiseTone(format);
        WriteWav(dir_.path() / "tone.wav", source_, format);
        ASSERT_TRUE(EncodeMp3(dir_.path() / "tone.wav", music(), format.rate)) << "lame failed";
        format_ = {};
        reference_ = DecodeReference(music(), format_);
        ASSERT_EQ(format_.rate, format.rate);
        ASSERT_EQ(format_.channels, format.channels);
    }
    fs::path music() const { return dir_.path() / kMusicFile; }
    fs::path capture() const { return dir_.path() / "capture.raw"; }

    // Plays the music from the temp dir through the disk driver until
    // `passes` lengths of it are captured.
    int Capture(FMOD_MODE mode, double passes) {
        const size_t wanted = static_cast<size_t>(passes * reference_.size());
        return RunInChild([&] {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", capture().c_str(), 1);
            // The driver paces itself in real time unless told otherwise.
            setenv("SDL_DISKAUDIODELAY", "1", 1);
            if (chdir(dir_.path().c_str()) != 0)
                return 10;
            FMOD::System* system = nullptr;
            FMOD::Sound* sound = nullptr;
            FMOD::Channel* channel = nullptr;
            if (FMOD_RESULT result = StartMusic(mode, system, sound, channel); result != FMOD_OK) {
                std::fprintf(stderr, "start failed: %d %s\n", int(result), SDL_GetError());
                return 11;
            }
            if (!channel)
                return 12;
            WaitForCapture(capture(), format_.channels, wanted);
            // Closes the device and with it the capture file.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return 0;
        });
    }

    TempDir dir_;
    ToneFormat format_{};
    std::vector<int16_t> source_;
    std::vector<int16_t> reference_;
};

class MusicStreamFormatTest : public MusicStreamTest, public ::testing::WithParamInterface<ToneFormat> {};

TEST_P(MusicStreamFormatTest, LoopsTheDecodedStreamSampleExact) {
    ASSERT_NO_FATAL_FAILURE(MakeMusic(GetParam()));
    // The reference itself must be the tone, at its exact length, or the
    // comparisons below prove nothing.
    ASSERT_EQ(reference_.size(), source_.size()) << "gapless decoding lost or added samples";
    ASSERT_GT(Correlation(reference_, source_), 0.95);

    constexpr double kPasses = 2.3;
    ASSERT_EQ(Capture(FMOD_LOOP_NORMAL, kPasses), 0);
    const std::vector<int16_t> captured = ReadSamples(capture(), format_.channels);

    const size_t length = reference_.size();
    ASSERT_GE(captured.size(), FirstNonZero(captured) + 2 * length) << "captured less than two passes";
    // The capture may open with device silence; align on the first sound.
    ASSERT_GE(FirstNonZero(captured), FirstNonZero(reference_));
    const size_t start = FirstNonZero(captured) - FirstNonZero(reference_);
    ASSERT_EQ(start % format_.channels, 0u);

    const size_t passes = (captured.size() - start) / length;
    for (size_t pass = 0; pass < passes; ++pass) {
        size_t mismatches = 0;
        for (size_t i = 0; i < length; ++i)
            mismatches += std::abs(captured[start + pass * length + i] - reference_[i]) > 1;
        EXPECT_EQ(mismatches, 0u) << "pass " << pass;
    }
    // The partial pass at the end continues the loop too.
    for (size_t i = start + passes * length; i < captured.size(); ++i)
        ASSERT_LE(std::abs(captured[i] - reference_[i - start - passes * length]), 1) << "at " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, MusicStreamFormatTest,
                         ::testing::Values(ToneFormat{44100, 2}, ToneFormat{22050, 1}),
                         [](const auto& info) {
                             return std::to_string(info.param.rate) + "Hz" + std::to_string(info.param.channels) +
                                    "ch";
                         });

TEST_F(MusicStreamTest, LoopOffPlaysOnceThenSilence) {
    ASSERT_NO_FATAL_FAILURE(MakeMusic({44100, 2}));
    ASSERT_EQ(Capture(FMOD_LOOP_OFF, 2.1), 0);
    const std::vector<int16_t> captured = ReadSamples(capture(), format_.channels);
    const size_t length = reference_.size();
    ASSERT_GE(FirstNonZero(captured), FirstNonZero(reference_));
    const size_t start = FirstNonZero(captured) - FirstNonZero(reference_);
    ASSERT_GE(captured.size(), start + 2 * length);
    for (size_t i = 0; i < length; ++i)
        ASSERT_LE(std::abs(captured[start + i] - reference_[i]), 1) << "at " << i;
    EXPECT_EQ(FirstNonZero(std::vector<int16_t>(captured.begin() + start + length, captured.end())),
              captured.size() - start - length);
}

TEST_F(MusicStreamTest, NoAudioDriverLeavesEverythingSilentWithErrors) {
    ASSERT_NO_FATAL_FAILURE(MakeMusic({44100, 2}));
    EXPECT_EQ(RunInChild([&] {
                  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
                  FMOD::System* system = nullptr;
                  FMOD_System_Create(reinterpret_cast<FMOD_SYSTEM**>(&system), kHeaderVersion);
                  if (system->init(100, 0, nullptr) != FMOD_ERR_OUTPUT_INIT)
                      return 1;
                  auto* sound = reinterpret_cast<FMOD::Sound*>(&system);
                  if (system->createStream(music().c_str(), FMOD_LOOP_NORMAL, nullptr, &sound) !=
                          FMOD_ERR_UNINITIALIZED ||
                      sound)
                      return 2;
                  if (Opaque(sound)->setMode(FMOD_LOOP_NORMAL) != FMOD_ERR_INVALID_PARAM)
                      return 3;
                  auto* channel = reinterpret_cast<FMOD::Channel*>(&system);
                  if (system->playSound(sound, nullptr, false, &channel) != FMOD_ERR_INVALID_PARAM || channel)
                      return 4;
                  return 0;
              }),
              0);
}

TEST_F(MusicStreamTest, UnopenableDeviceFailsPlaySound) {
    ASSERT_NO_FATAL_FAILURE(MakeMusic({44100, 2}));
    EXPECT_EQ(RunInChild([&] {
                  setenv("SDL_AUDIODRIVER", "disk", 1);
                  setenv("SDL_DISKAUDIOFILE", (dir_.path() / "missing" / "capture.raw").c_str(), 1);
                  FMOD::System* system = nullptr;
                  FMOD::Sound* sound = nullptr;
                  FMOD_System_Create(reinterpret_cast<FMOD_SYSTEM**>(&system), kHeaderVersion);
                  if (system->init(100, 0, nullptr) != FMOD_OK)
                      return 1;
                  if (system->createStream(music().c_str(), FMOD_LOOP_NORMAL, nullptr, &sound) != FMOD_OK)
                      return 2;
                  auto* channel = reinterpret_cast<FMOD::Channel*>(&system);
                  if (system->playSound(sound, nullptr, false, &channel) != FMOD_ERR_OUTPUT_INIT || channel)
                      return 3;
                  return 0;
              }),
              0);
}

// Calls on null objects: the program checks no result, so each must fail
// cleanly. No SDL is involved, so these run in the test process.
TEST(MusicStreamNullTest, NullObjectsReturnErrors) {
    EXPECT_EQ(FMOD_System_Create(nullptr, kHeaderVersion), FMOD_ERR_INVALID_PARAM);

    FMOD::System* none = Opaque<FMOD::System>(nullptr);
    FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(&none);
    FMOD::Channel* channel = reinterpret_cast<FMOD::Channel*>(&none);
    EXPECT_EQ(none->init(100, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(none->createStream(kMusicFile, FMOD_LOOP_NORMAL, nullptr, &sound), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(Opaque(sound)->setMode(FMOD_LOOP_NORMAL), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(none->playSound(sound, nullptr, false, &channel), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(channel, nullptr);

    // The interface has no release: as in the program, a system lives until
    // exit, so every one made here stays reachable, past static destructors.
    static std::vector<FMOD::System*>& systems = *new std::vector<FMOD::System*>;
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(reinterpret_cast<FMOD_SYSTEM**>(&system), kHeaderVersion), FMOD_OK);
    ASSERT_NE(system, nullptr);
    systems.push_back(system);
    // Not initialised: nothing is opened.
    sound = reinterpret_cast<FMOD::Sound*>(&none);
    EXPECT_EQ(system->createStream(kMusicFile, FMOD_LOOP_NORMAL, nullptr, &sound), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(system->createStream(kMusicFile, FMOD_LOOP_NORMAL, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->playSound(nullptr, nullptr, false, &channel), FMOD_ERR_INVALID_PARAM);
}

struct BadFile {
    const char* name;
    std::function<void(const fs::path&)> make; // creates what `path` names
    FMOD_RESULT expected;
};

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class MusicStreamBadFileTest : public ::testing::TestWithParam<BadFile> {};

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_P(MusicStreamBadFileTest, CreateStreamFailsWithNullSound) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path path = dir.path() / kMusicFile;
    GetParam().make(path);
    EXPECT_EQ(RunInChild([&] {
                  setenv("SDL_AUDIODRIVER", "dummy", 1);
                  FMOD::System* system = nullptr;
                  FMOD_System_Create(reinterpret_cast<FMOD_SYSTEM**>(&system), kHeaderVersion);
                  if (system->init(100, 0, nullptr) != FMOD_OK)
                      return 1;
                  auto* sound = reinterpret_cast<FMOD::Sound*>(&system);
                  const FMOD_RESULT result = system->createStream(path.c_str(), FMOD_LOOP_NORMAL, nullptr, &sound);
                  if (result != GetParam().expected) {
                      std::fprintf(stderr, "createStream returned %d\n", int(result));
                      return 2;
                  }
                  if (sound)
                      return 3;
                  // What the program does next with the null sound.
                  if (Opaque(sound)->setMode(FMOD_LOOP_NORMAL) != FMOD_ERR_INVALID_PARAM)
                      return 4;
                  FMOD::Channel* channel = nullptr;
                  if (system->playSound(sound, nullptr, false, &channel) != FMOD_ERR_INVALID_PARAM || channel)
                      return 5;
                  return 0;
              }),
              0);
}

std::string RandomBytes(size_t count) {
    std::mt19937 random(1234);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MusicStreamBadFileTest,
    ::testing::Values(
        BadFile{"Missing", [](const fs::path&) {}, FMOD_ERR_FILE_NOTFOUND},
        BadFile{"Directory", [](const fs::path& p) { fs::create_directory(p); }, FMOD_ERR_FILE_BAD},
        BadFile{"Empty", [](const fs::path& p) { WriteBytes(p, ""); }, FMOD_ERR_FORMAT},
        BadFile{"Text",
                [](const fs::path& p) {
                    std::string text;
                    for (int i = 0; i < 400; ++i)
                        text += "this is not an mp3 file\n";
                    WriteBytes(p, text);
                },
                FMOD_ERR_FORMAT},
        BadFile{"RandomBytes", [](const fs::path& p) { WriteBytes(p, RandomBytes(65536)); }, FMOD_ERR_FORMAT}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
