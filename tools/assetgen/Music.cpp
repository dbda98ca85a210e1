/*
 * Synthesises one stereo music loop and encodes it as a 16-bit PCM WAV file. Each part function
 * schedules short mono voices into a shared `Mix`, a pair of float buffers exactly one loop long,
 * and any voice that runs past the end wraps to the start. `SynthesizeMusic` fills the mix with
 * drums, bass, pad and lead in turn, then `Finish` normalises it to the loudest sample and
 * interleaves it. `EncodeWav` prefixes the samples with a RIFF header, and `WriteMusicWav` joins
 * both steps to write the file.
 */
#include "Music.h"

#include <algorithm>
#include <cmath>

#include "FileOutput.h"
#include "MathTypes.h"

namespace assetgen {

namespace {

// At 44100 Hz and 120 beats a minute this is 22050 frames, so 16 bars of 4 beats give a loop of
// 1,411,200 frames.
constexpr int kFramesPerBeat = kMusicSampleRate * 60 / kMusicBeatsPerMinute;
constexpr int kLoopFrames = kFramesPerBeat * 4 * kMusicBars;

// One chord a bar: root (bass), triad (pad), in MIDI note numbers.
struct Chord { int root; int triad[3]; };
constexpr Chord kProgression[4] = {
    {45, {57, 60, 64}}, // A minor
    {41, {53, 57, 60}}, // F major
    {48, {55, 60, 64}}, // C major
    {43, {55, 59, 62}}, // G major
};

// MIDI 69 is 440 Hz, and each semitone scales by the twelfth root of two; for example, 45 gives
// 440 / 4 = 110 Hz.
float NoteHz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

class Mix {
public:
    Mix() : m_Left(kLoopFrames, 0.0f), m_Right(kLoopFrames, 0.0f) {}

    // Adds a mono voice, panned (-1 left .. 1 right), wrapping past the loop end.
    template <typename Voice>
    void Add(int startFrame, float seconds, float pan, Voice voice) {
        int frames = int(seconds * kMusicSampleRate);
        // These are constant-power gains: pan 0 gives about 0.707 on each side, and pan -1 gives 1
        // on the left and 0 on the right.
        float gl = std::sqrt(0.5f * (1 - pan)), gr = std::sqrt(0.5f * (1 + pan));
        for (int i = 0; i < frames; ++i) {
            // The voice is called once per frame with rising t, so voices that keep state in a
            // mutable lambda advance it one step per sample.
            float s = voice(float(i) / kMusicSampleRate);
            int f = (startFrame + i) % kLoopFrames;
            m_Left[f] += s * gl;
            m_Right[f] += s * gr;
        }
    }

    std::vector<int16_t> Finish() const {
        // The small floor on the peak keeps the division finite when the mix is silent.
        float peak = 1e-6f;
        for (int i = 0; i < kLoopFrames; ++i) peak = std::max({peak, std::fabs(m_Left[i]), std::fabs(m_Right[i])});
        // The loudest sample lands at 0.89 of full scale, which leaves headroom below clipping
        // after rounding.
        float gain = 0.89f / peak;
        std::vector<int16_t> out(size_t(kLoopFrames) * 2);
        for (int i = 0; i < kLoopFrames; ++i) {
            out[2 * i] = int16_t(std::lround(m_Left[i] * gain * 32767.0f));
            out[2 * i + 1] = int16_t(std::lround(m_Right[i] * gain * 32767.0f));
        }
        return out;
    }

private:
    std::vector<float> m_Left, m_Right;
};

float Saw(float phase) { return 2.0f * (phase - std::floor(phase)) - 1.0f; }
float Square(float phase) { return (phase - std::floor(phase)) < 0.5f ? 1.0f : -1.0f; }

void AddDrums(Mix& mix, Random& rng) {
    for (int bar = 0; bar < kMusicBars; ++bar)
        for (int beat = 0; beat < 4; ++beat) {
            int at = (bar * 4 + beat) * kFramesPerBeat;
            bool breakdown = bar >= 12 && bar < 14;
            if (!breakdown)
                mix.Add(at, 0.45f, 0.0f, [](float t) {
                    // This is the integral of a frequency of 50 + 100·e^(-30t) Hz, so the kick
                    // starts near 150 Hz and sweeps down towards 50 Hz.
                    float phase = 50 * t + (100.0f / 30.0f) * (1 - std::exp(-30 * t));
                    return 0.9f * std::sin(2 * kPi * phase) * std::exp(-6 * t);
                });
            // From bar 2 on, the snare hits on the second and fourth beat of each bar.
            if (bar >= 2 && (beat == 1 || beat == 3)) {
                uint32_t seed = rng.Next();
                mix.Add(at, 0.3f, 0.1f, [seed](float t) mutable {
                    seed = seed * 1664525u + 1013904223u;
                    // The top 23 bits of the seed, scaled by 2 / 2^23, give noise in [-1, 1).
                    float noise = (seed >> 9) * (2.0f / 8388608.0f) - 1.0f;
                    return 0.35f * noise * std::exp(-18 * t) + 0.3f * std::sin(2 * kPi * 185 * t) * std::exp(-25 * t);
                });
            }
            for (int half = 0; half < 2; ++half) {
                uint32_t seed = rng.Next();
                float last = 0;
                // The off-beat hat is louder than the on-beat one, and the two are panned to
                // opposite sides.
                float level = half ? 0.16f : 0.07f;
                mix.Add(at + half * kFramesPerBeat / 2, 0.08f, half ? 0.4f : -0.4f, [seed, last, level](float t) mutable {
                    seed = seed * 1664525u + 1013904223u;
                    float noise = (seed >> 9) * (2.0f / 8388608.0f) - 1.0f;
                    float high = noise - last; // crude high-pass
                    last = noise;
                    return level * high * std::exp(-60 * t);
                });
            }
        }
}

void AddBass(Mix& mix) {
    for (int bar = 0; bar < kMusicBars; ++bar) {
        float hz = NoteHz(kProgression[bar % 4].root);
        for (int step = 0; step < 8; ++step) {
            // Eighth notes fall every 11025 frames (0.25 s), and each note lasts 0.24 s, so notes
            // do not overlap.
            int at = bar * 4 * kFramesPerBeat + step * kFramesPerBeat / 2;
            float lp = 0;
            mix.Add(at, 0.24f, 0.0f, [hz, lp](float t) mutable {
                // The attack ramps over 5 ms to avoid a click, and the one-pole low-pass on the
                // next line softens the saw.
                float raw = Saw(hz * t) * std::min(1.0f, t * 200) * std::exp(-5 * t);
                lp += 0.08f * (raw - lp);
                return 0.55f * lp;
            });
        }
    }
}

void AddPad(Mix& mix) {
    // This is 2 s per bar. Each chord note lasts 0.6 s longer and fades during that tail, so it
    // crossfades into the next bar.
    const float barSeconds = 4.0f * kFramesPerBeat / kMusicSampleRate;
    for (int bar = 0; bar < kMusicBars; ++bar)
        for (int i = 0; i < 3; ++i) {
            float hz = NoteHz(kProgression[bar % 4].triad[i]);
            float lp = 0;
            // The three triad notes are panned to -0.5, 0 and 0.5.
            mix.Add(bar * 4 * kFramesPerBeat, barSeconds + 0.6f, (i - 1) * 0.5f, [hz, lp, barSeconds](float t) mutable {
                float env = SmoothStep(0.0f, 0.3f, t) * (t < barSeconds ? 1.0f : std::exp(-(t - barSeconds) * 6));
                // Two saws detuned by 0.6% beat against each other to thicken the pad.
                float raw = 0.5f * (Saw(hz * t) + Saw(hz * 1.006f * t));
                lp += 0.05f * (raw - lp);
                return 0.07f * lp * env;
            });
        }
}

// Eighth-note arpeggio over chord tones, with a ping-pong echo added as
// discrete taps so that it, too, wraps around the loop.
void AddLead(Mix& mix) {
    static const int kTones[2][8] = {{0, 1, 2, 1, 2, 3, 2, 1}, {2, 1, 0, 1, 2, 3, 4, 3}};
    for (int bar = 4; bar < kMusicBars; ++bar) {
        const Chord& c = kProgression[bar % 4];
        // The two patterns alternate every 4 bars; the lead itself starts at bar 4.
        const int* pattern = kTones[(bar / 4) % 2];
        for (int step = 0; step < 8; ++step) {
            if (bar % 4 == 3 && step >= 6) continue; // breath at the end of each phrase
            int tone = pattern[step];
            // Indices 0 to 2 are triad notes one octave up, and 3 and 4 are the first two triad
            // notes two octaves up. For example, bar 4 is A minor, and tone 0 gives 57 + 12 = 69,
            // which is 440 Hz.
            int midi = tone < 3 ? c.triad[tone] + 12 : c.triad[tone - 3] + 24;
            float hz = NoteHz(midi);
            int at = bar * 4 * kFramesPerBeat + step * kFramesPerBeat / 2;
            auto voice = [hz](float t) {
                float env = std::min(1.0f, t * 300) * std::exp(-7 * t);
                return 0.12f * env * (0.6f * Square(hz * t) + 0.4f * std::sin(2 * kPi * hz * t));
            };
            mix.Add(at, 0.35f, 0.0f, voice);
            for (int tap = 1; tap <= 3; ++tap) {
                float gain = std::pow(0.45f, float(tap));
                // The taps are spaced a dotted eighth apart (16537 frames each, using integer
                // division). Their gains fall to 0.45, about 0.20 and about 0.09, and they
                // alternate left, right, left.
                mix.Add(at + tap * kFramesPerBeat * 3 / 4, 0.35f, (tap & 1) ? -0.7f : 0.7f,
                        [voice, gain](float t) { return gain * voice(t); });
            }
        }
    }
}

// Writes the value in little-endian order, as RIFF requires; `Put32` writes the low half first.
void Put16(std::vector<uint8_t>& out, uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& out, uint32_t v) { Put16(out, v & 0xffff); Put16(out, v >> 16); }
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

} // namespace

std::vector<int16_t> SynthesizeMusic() {
    Mix mix;
    Random rng(2026);
    AddDrums(mix, rng);
    AddBass(mix);
    AddPad(mix);
    AddLead(mix);
    return mix.Finish();
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int sampleRate, int channels) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size counts everything after this field: the 4-byte "WAVE" tag, the 24-byte fmt
    // chunk and the 8-byte data chunk header, which make 36, plus the sample bytes.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(sampleRate));
    // These are the byte rate and block align; for 44100 Hz stereo they are 176400 and 4.
    Put32(out, uint32_t(sampleRate * channels * 2));
    Put16(out, uint32_t(channels * 2));
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (int16_t s : samples) Put16(out, uint16_t(s));
    return out;
}

void WriteMusicWav(const std::filesystem::path& path) {
    WriteFile(path, EncodeWav(SynthesizeMusic(), kMusicSampleRate, kMusicChannels));
}

} // namespace assetgen
