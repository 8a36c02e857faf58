// Playing rendered tones through one OpenAL source.
#include "platform/glut/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>

namespace console::glut {

namespace {

// ALSA's library reports a missing sound card itself, straight to standard error, whatever
// OpenAL Soft's log level says.
void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    // The same copy of the library OpenAL Soft loads later; it stays loaded.
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler =
        reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&silentAlsaError);
}

double secondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool OpenAlAudio::open() {
    if (tried_) return source_ != 0;
    tried_ = true;
    // A machine without a sound card is normal for this program: it then plays in silence,
    // so the sound library's complaints about it stay off the terminal unless asked for.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    quietAlsa();
    device_ = alcOpenDevice(nullptr);
    if (!device_) return false;
    context_ = alcCreateContext(device_, nullptr);
    if (!context_ || !alcMakeContextCurrent(context_)) {
        close();
        return false;
    }
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    source_ = alGetError() == AL_NO_ERROR ? source : 0;
    return source_ != 0;
}

bool OpenAlAudio::play(const std::vector<int16_t>& pcm, int sampleRate,
                       const std::function<void(double)>& whileWaiting) {
    if (!open() || pcm.empty() || sampleRate <= 0) return false;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)),
                 sampleRate);
    alSourcei(source_, AL_BUFFER, ALint(buffer));
    alSourcePlay(source_);
    if (alGetError() != AL_NO_ERROR) {
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteBuffers(1, &buffer);
        return false;
    }
    // Give up a little after the samples' length in case the device stalls.
    const double length = double(pcm.size()) / sampleRate;
    const double giveUp = secondsNow() + length + 2.0;
    const auto release = [this, &buffer] {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteBuffers(1, &buffer);
    };
    ALint state = AL_PLAYING;
    try {
        while (state == AL_PLAYING && secondsNow() < giveUp) {
            whileWaiting(0.005); // may end the program's run (ProgramEnding)
            alGetSourcei(source_, AL_SOURCE_STATE, &state);
        }
    } catch (...) {
        release();
        throw;
    }
    release();
    return true;
}

void OpenAlAudio::close() {
    if (source_) {
        alSourceStop(source_);
        ALuint source = source_;
        alDeleteSources(1, &source);
        source_ = 0;
    }
    if (context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        context_ = nullptr;
    }
    if (device_) {
        alcCloseDevice(device_); // also finishes a wave file being written
        device_ = nullptr;
    }
}

} // namespace console::glut
