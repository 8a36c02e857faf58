// Tones through OpenAL Soft: one source on the default device, opened on first use. Without a
// device the tones are silence of the same length.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace console::glut {

class OpenAlAudio {
  public:
    OpenAlAudio() = default;
    ~OpenAlAudio() { close(); }
    OpenAlAudio(const OpenAlAudio&) = delete;
    OpenAlAudio& operator=(const OpenAlAudio&) = delete;

    // Plays mono 16-bit samples and returns when they have ended (or a little after their
    // length, should the device stall); `whileWaiting(seconds)` keeps the window alive
    // meanwhile. False when there is no device to play them on.
    bool play(const std::vector<int16_t>& pcm, int sampleRate,
              const std::function<void(double)>& whileWaiting);
    // Lets the device go; a wave file being written is finished.
    void close();

  private:
    bool open();

    bool tried_ = false;
    ALCdevice_struct* device_ = nullptr;
    ALCcontext_struct* context_ = nullptr;
    unsigned source_ = 0;
};

} // namespace console::glut
