// The five calls of the audio library that the program uses, implemented in
// platform/audio over libmpg123 (decoding) and SDL audio (output).
#pragma once

// Only these result codes are declared. Success is exactly FMOD_OK, so callers compare against it,
// and any other value is a failure.
typedef enum FMOD_RESULT {
    FMOD_OK = 0,
    FMOD_ERR_FILE_BAD = 13,
    FMOD_ERR_FILE_NOTFOUND = 18,
    FMOD_ERR_FORMAT = 19,
    FMOD_ERR_INITIALIZATION = 26,
    FMOD_ERR_INVALID_PARAM = 31,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_UNINITIALIZED = 62,
} FMOD_RESULT;

typedef unsigned int FMOD_MODE;
typedef unsigned int FMOD_INITFLAGS;

// Mode bits for createStream and Sound::setMode. FMOD_DEFAULT is 0, and LOOP_OFF and LOOP_NORMAL
// are separate bits.
#define FMOD_DEFAULT 0x00000000
#define FMOD_LOOP_OFF 0x00000001
#define FMOD_LOOP_NORMAL 0x00000002
#define FMOD_INIT_NORMAL 0x00000000

typedef struct FMOD_SYSTEM FMOD_SYSTEM;
typedef struct FMOD_CREATESOUNDEXINFO FMOD_CREATESOUNDEXINFO;

namespace FMOD {
class Sound;
class Channel;
class ChannelGroup;

// Constructor and copy constructor are deleted, so objects exist only behind pointers handed out
// by FMOD_System_Create, createStream and playSound.
class System {
public:
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT playSound(Sound* sound, ChannelGroup* channelgroup, bool paused, Channel** channel);

private:
    System() = delete;
    System(const System&) = delete;
};

class Sound {
public:
    FMOD_RESULT setMode(FMOD_MODE mode);

private:
    Sound() = delete;
    Sound(const Sound&) = delete;
};

// Channel and ChannelGroup declare no methods, so they serve only as the pointer types in
// playSound's arguments.
class Channel {
private:
    Channel() = delete;
    Channel(const Channel&) = delete;
};

class ChannelGroup {
private:
    ChannelGroup() = delete;
    ChannelGroup(const ChannelGroup&) = delete;
};
} // namespace FMOD

extern "C" FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system, unsigned int headerversion);
