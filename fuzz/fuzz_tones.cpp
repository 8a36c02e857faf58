// The tone-string parser and renderer on arbitrary text: bounded length, sane values.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "console/tones.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tones = console::parseTones(text);
    double total = 0;
    for (const console::Tone& t : tones) {
        if (!(t.seconds > 0) || t.soundSeconds < 0 || t.soundSeconds > t.seconds) std::abort();
        if (t.volume < 0 || t.volume > 100 || !std::isfinite(t.frequency) || t.frequency < 0)
            std::abort();
        total += t.seconds;
    }
    // One note past the limit at the most, and the longest note lasts 4 whole notes dotted.
    if (total > console::longestToneString + 16) std::abort();
    if (size < 64) {
        auto pcm = console::renderTones(tones, 8000);
        if (pcm.size() > size_t((total + 1) * 8000)) std::abort();
    }
    return 0;
}
