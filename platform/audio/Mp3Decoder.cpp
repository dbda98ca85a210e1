#include "Mp3Decoder.h"

#include <mpg123.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>

namespace corvadel::audio {
namespace {

// A read that keeps returning nothing (damaged frames) must not spin the
// audio thread; after this many the rest of the buffer is silence.
constexpr int kMaxEmptyReads = 64;

bool InitLibrary() {
    static std::once_flag once;
    static bool ok = false;
    // mpg123_init is a no-op in current versions but required by older ones.
    std::call_once(once, [] { ok = mpg123_init() == MPG123_OK; });
    return ok;
}

FMOD_RESULT CheckRegularFile(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0)
        return FMOD_ERR_FILE_NOTFOUND;
    // fopen of a directory succeeds on Linux; refuse it before mpg123 sees it.
    return S_ISREG(info.st_mode) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

} // namespace

Mp3Decoder::Mp3Decoder(mpg123_handle_struct* handle, long rate, int channels)
    : handle_(handle), rate_(rate), channels_(channels) {}

Mp3Decoder::~Mp3Decoder() {
    mpg123_close(handle_);
    mpg123_delete(handle_);
}

FMOD_RESULT Mp3Decoder::Open(const char* path, std::unique_ptr<Mp3Decoder>& decoder) {
    decoder.reset();
    if (!path)
        return FMOD_ERR_INVALID_PARAM;
    if (FMOD_RESULT result = CheckRegularFile(path); result != FMOD_OK)
        return result;
    if (!InitLibrary())
        return FMOD_ERR_INITIALIZATION;

    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle)
        return FMOD_ERR_INITIALIZATION;
    // Gapless drops the encoder's delay and padding, so a loop has no seam.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_open(handle, path) != MPG123_OK) {
        mpg123_delete(handle);
        return FMOD_ERR_FILE_BAD;
    }
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2)) {
        mpg123_close(handle);
        mpg123_delete(handle);
        return FMOD_ERR_FORMAT;
    }
    // Pin the output to 16-bit at the native rate, whatever mpg123 prefers.
    mpg123_format_none(handle);
    if (mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK) {
        mpg123_close(handle);
        mpg123_delete(handle);
        return FMOD_ERR_FORMAT;
    }
    decoder.reset(new Mp3Decoder(handle, rate, channels));
    return FMOD_OK;
}

void Mp3Decoder::Fill(int16_t* samples, size_t count, bool loop) {
    auto* bytes = reinterpret_cast<uint8_t*>(samples);
    const size_t size = count * sizeof(int16_t);
    const size_t written = Decode(bytes, size, loop);
    std::memset(bytes + written, 0, size - written);
}

void Mp3Decoder::Rewind() {
    if (!failed_ && !Restart())
        failed_ = true;
}

size_t Mp3Decoder::Decode(uint8_t* bytes, size_t size, bool loop) {
    size_t written = 0;
    size_t writtenSinceRestart = 0;
    bool restarted = false;
    int emptyReads = 0;
    while (written < size && !failed_) {
        if (ended_) {
            // A stream that yields nothing in a whole pass would loop forever.
            if (!loop || (restarted && writtenSinceRestart == 0))
                break;
            if (!Restart()) {
                failed_ = true;
                break;
            }
            restarted = true;
            writtenSinceRestart = 0;
        }
        size_t got = 0;
        const int result = mpg123_read(handle_, bytes + written, size - written, &got);
        written += got;
        writtenSinceRestart += got;
        // MPG123_DONE comes together with the last block, which is kept above.
        if (result == MPG123_DONE) {
            ended_ = true;
            continue;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            failed_ = true;
            break;
        }
        emptyReads = got ? 0 : emptyReads + 1;
        if (emptyReads >= kMaxEmptyReads)
            break;
    }
    return written;
}

bool Mp3Decoder::Restart() {
    if (mpg123_seek(handle_, 0, SEEK_SET) < 0)
        return false;
    ended_ = false;
    return true;
}

} // namespace corvadel::audio
