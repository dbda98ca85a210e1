// The audio library's entry points. The public classes are opaque handles
// for our own objects. The engine checks no result, so every call tolerates
// a null object and fails with an error rather than crashing.
#include "MusicStream.h"

#include <fmod.hpp>

#include <SDL2/SDL.h>

namespace {

using corvadel::audio::Mp3Decoder;
using corvadel::audio::MusicStream;

struct AudioSystem {
    bool initialised = false;
};

// Member calls may arrive with a null `this`; hide its provenance so the
// compiler cannot fold the null checks away.
template <class T>
T* Opaque(T* pointer) {
    __asm__("" : "+r"(pointer));
    return pointer;
}

AudioSystem* ToSystem(FMOD::System* handle) { return reinterpret_cast<AudioSystem*>(Opaque(handle)); }
MusicStream* ToStream(FMOD::Sound* handle) { return reinterpret_cast<MusicStream*>(Opaque(handle)); }

bool Loops(FMOD_MODE mode) { return (mode & FMOD_LOOP_NORMAL) != 0; }

} // namespace

// No binary interface to mismatch, so the header version is not checked.
extern "C" FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system, unsigned int /*headerversion*/) {
    if (!system)
        return FMOD_ERR_INVALID_PARAM;
    *system = reinterpret_cast<FMOD_SYSTEM*>(new AudioSystem);
    return FMOD_OK;
}

namespace FMOD {

FMOD_RESULT System::init(int /*maxchannels*/, FMOD_INITFLAGS /*flags*/, void* /*extradriverdata*/) {
    AudioSystem* self = ToSystem(this);
    if (!self)
        return FMOD_ERR_INVALID_PARAM;
    if (self->initialised)
        return FMOD_OK;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return FMOD_ERR_OUTPUT_INIT;
    self->initialised = true;
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* /*exinfo*/,
                                 Sound** sound) {
    if (sound)
        *sound = nullptr;
    AudioSystem* self = ToSystem(this);
    if (!self || !sound || !name_or_data)
        return FMOD_ERR_INVALID_PARAM;
    if (!self->initialised)
        return FMOD_ERR_UNINITIALIZED;
    std::unique_ptr<Mp3Decoder> decoder;
    if (FMOD_RESULT result = Mp3Decoder::Open(name_or_data, decoder); result != FMOD_OK)
        return result;
    *sound = reinterpret_cast<Sound*>(new MusicStream(std::move(decoder), Loops(mode)));
    return FMOD_OK;
}

FMOD_RESULT System::playSound(Sound* sound, ChannelGroup* /*channelgroup*/, bool paused, Channel** channel) {
    if (channel)
        *channel = nullptr;
    AudioSystem* self = ToSystem(this);
    MusicStream* stream = ToStream(sound);
    if (!self || !stream)
        return FMOD_ERR_INVALID_PARAM;
    if (!self->initialised)
        return FMOD_ERR_UNINITIALIZED;
    if (FMOD_RESULT result = stream->Play(paused); result != FMOD_OK)
        return result;
    if (channel)
        *channel = reinterpret_cast<Channel*>(stream->GetVoice());
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode) {
    MusicStream* self = ToStream(this);
    if (!self)
        return FMOD_ERR_INVALID_PARAM;
    self->SetLoop(Loops(mode));
    return FMOD_OK;
}

} // namespace FMOD
