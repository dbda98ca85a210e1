// Progressive mp3 decoding to interleaved signed 16-bit samples at the file's
// own rate and channel count, with an optional seamless loop.
#pragma once

#include <fmod.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

struct mpg123_handle_struct;

namespace corvadel::audio {

class Mp3Decoder {
public:
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Opens the file and reads just enough to learn its format, so the caller
    // is not held up by the length of the file.
    static FMOD_RESULT Open(const char* path, std::unique_ptr<Mp3Decoder>& decoder);

    long Rate() const { return rate_; }
    int Channels() const { return channels_; }

    // Fills every one of `count` samples: decoded audio, wrapping to the start
    // at the end when `loop` is set, silence once the stream has ended or
    // failed.
    void Fill(int16_t* samples, size_t count, bool loop);
    void Rewind();

private:
    Mp3Decoder(mpg123_handle_struct* handle, long rate, int channels);
    size_t Decode(uint8_t* bytes, size_t size, bool loop);
    bool Restart();

    mpg123_handle_struct* handle_;
    long rate_;
    int channels_;
    bool ended_ = false;
    bool failed_ = false;
};

} // namespace corvadel::audio
