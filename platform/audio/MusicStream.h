// One streamed sound and the output device that plays it. The device's
// callback decodes on SDL's audio thread, so decoder and mode sit behind a
// mutex shared with the caller's thread.
#pragma once

#include "Mp3Decoder.h"

#include <SDL2/SDL_audio.h>

#include <memory>
#include <mutex>

namespace corvadel::audio {

class MusicStream {
public:
    MusicStream(std::unique_ptr<Mp3Decoder> decoder, bool loop);
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    void SetLoop(bool loop);

    // A stream has a single voice: playing it again starts it over on the
    // device it already has.
    FMOD_RESULT Play(bool paused);

    // Stands for the voice handed out as the channel.
    struct Voice {
        MusicStream* stream;
    };
    Voice* GetVoice() { return &voice_; }

private:
    static void SDLCALL FillDevice(void* user, Uint8* bytes, int size);
    FMOD_RESULT OpenDevice();

    std::mutex mutex_;
    std::unique_ptr<Mp3Decoder> decoder_;
    bool loop_;
    SDL_AudioDeviceID device_ = 0;
    Voice voice_{this};
};

} // namespace corvadel::audio
