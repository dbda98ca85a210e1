#include "MusicStream.h"

namespace corvadel::audio {
namespace {

// About 46 ms at 44.1 kHz: short enough to start promptly, long enough that
// a busy frame does not starve the device.
constexpr Uint16 kFramesPerBuffer = 2048;

} // namespace

MusicStream::MusicStream(std::unique_ptr<Mp3Decoder> decoder, bool loop)
    : decoder_(std::move(decoder)), loop_(loop) {}

void MusicStream::SetLoop(bool loop) {
    std::lock_guard lock(mutex_);
    loop_ = loop;
}

FMOD_RESULT MusicStream::Play(bool paused) {
    if (device_) {
        std::lock_guard lock(mutex_);
        decoder_->Rewind();
    } else if (FMOD_RESULT result = OpenDevice(); result != FMOD_OK) {
        return result;
    }
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    return FMOD_OK;
}

FMOD_RESULT MusicStream::OpenDevice() {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(decoder_->Rate());
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(decoder_->Channels());
    wanted.samples = kFramesPerBuffer;
    wanted.callback = &MusicStream::FillDevice;
    wanted.userdata = this;
    // No changes allowed: when the device runs another format, SDL converts
    // through its own audio stream and the callback still sees ours.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    return device_ ? FMOD_OK : FMOD_ERR_OUTPUT_INIT;
}

void SDLCALL MusicStream::FillDevice(void* user, Uint8* bytes, int size) {
    auto* self = static_cast<MusicStream*>(user);
    std::lock_guard lock(self->mutex_);
    self->decoder_->Fill(reinterpret_cast<int16_t*>(bytes), static_cast<size_t>(size) / sizeof(int16_t),
                         self->loop_);
}

} // namespace corvadel::audio
