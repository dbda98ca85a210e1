// Checks the samples an audio device wrote against an independent decode of
// the same stream: after any leading silence the device output must be the
// decoded stream, looping, sample for sample (within a small tolerance).
// Exit status 3: fewer than MIN_SECONDS of sound so far, which a caller
// watching a device that still plays waits out.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Decodes the file as little-endian signed 16-bit samples whatever the host's byte order; an odd
// last byte is ignored.
std::vector<int16_t> ReadSamples(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

// The frame that holds the first nonzero sample. For example, with 2 channels and the first
// nonzero value at sample 5, it returns frame 2. If all samples are zero it returns the frame
// count, so nothing is compared.
size_t FirstSoundFrame(const std::vector<int16_t>& samples, size_t channels)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0)
            return i / channels;
    return samples.size() / channels;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s DEVICE.raw DECODED.raw CHANNELS RATE MIN_SECONDS\n", argv[0]);
        return 2;
    }
    const std::vector<int16_t> device = ReadSamples(argv[1]);
    const std::vector<int16_t> decoded = ReadSamples(argv[2]);
    const size_t channels = std::strtoul(argv[3], nullptr, 10);
    const size_t rate = std::strtoul(argv[4], nullptr, 10);
    const double minSeconds = std::strtod(argv[5], nullptr);
    constexpr int kTolerance = 2;

    // Used below as the modulus for looping the decode, so it must not be zero.
    const size_t decodedFrames = decoded.size() / channels;
    if (decodedFrames == 0) {
        std::fprintf(stderr, "the reference decode is empty\n");
        return 1;
    }
    const size_t deviceStart = FirstSoundFrame(device, channels);
    const size_t decodedStart = FirstSoundFrame(decoded, channels);
    const size_t deviceFrames = device.size() / channels;
    // Frames from the first sound to the end; a device that wrote only silence gives 0.
    const size_t compared = deviceFrames > deviceStart ? deviceFrames - deviceStart : 0;
    std::printf("device: %zu frames, sound from frame %zu; decoded: %zu frames, sound from frame %zu\n",
                deviceFrames, deviceStart, decodedFrames, decodedStart);
    // For example, at rate 48000 and MIN_SECONDS 1.5 at least 72000 frames of sound are needed.
    // Below that the run ends with 3 rather than 1, so the caller can keep waiting.
    if (compared < static_cast<size_t>(minSeconds * static_cast<double>(rate))) {
        std::fprintf(stderr, "only %.2f s of sound written\n", static_cast<double>(compared) / rate);
        return 3;
    }

    double energy = 0.0;
    for (size_t frame = 0; frame < compared; ++frame) {
        // The device's first sound lines up with the decode's first sound, and the index wraps to
        // decoded frame 0 at the end. For example, with 1000 decoded frames and decodedStart 10,
        // frame 995 reads source 5.
        const size_t source = (decodedStart + frame) % decodedFrames;
        for (size_t c = 0; c < channels; ++c) {
            const int got = device[(deviceStart + frame) * channels + c];
            const int want = decoded[source * channels + c];
            energy += static_cast<double>(got) * got;
            // The first sample off by more than 2 ends the run with 1.
            if (std::abs(got - want) > kTolerance) {
                std::fprintf(stderr, "frame %zu channel %zu: device %d, decoded %d\n", frame, c, got, want);
                return 1;
            }
        }
    }
    const double rms = std::sqrt(energy / static_cast<double>(compared * channels));
    std::printf("%.2f s match the decode, rms %.1f\n", static_cast<double>(compared) / rate, rms);
    // The rms must exceed 100, so output that matches only because both are near silent still
    // fails.
    return rms > 100.0 ? 0 : 1;
}
