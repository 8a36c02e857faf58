// Parsing tone strings and rendering the tones as samples.
#include "console/tones.h"

#include "console/console_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/console.h"

namespace console {

namespace {

// Reads the string in one pass, with each command consuming its own characters from pos_. Octave,
// length, tempo, volume and articulation persist until another command changes them. It holds only
// a view, so the text must outlive the parser, and run() moves the tones out, so a parser serves
// for one run.
class ToneParser {
  public:
    explicit ToneParser(std::string_view text) : text_(text) {}

    std::vector<Tone> run() {
        // The limit is tested between commands, so the tone that crosses 60 seconds is kept whole
        // and the rest is dropped.
        while (pos_ < text_.size() && total_ < longestToneString)
            step();
        return std::move(tones_);
    }

  private:
    void step() {
        // Advancing before the switch guarantees progress even on a skipped character.
        const char c = char(std::toupper(static_cast<unsigned char>(text_[pos_++])));
        switch (c) {
        case 'O':
            octave_ = int(std::clamp<long>(number(octave_), 0, 6));
            break;
        case '<':
            octave_ = std::max(0, octave_ - 1);
            break;
        case '>':
            octave_ = std::min(6, octave_ + 1);
            break;
        case 'L':
            length_ = int(std::clamp<long>(number(length_), 1, 64));
            break;
        case 'T':
            tempo_ = int(std::clamp<long>(number(tempo_), 32, 255));
            break;
        case 'V':
            volume_ = int(std::clamp<long>(number(volume_), 0, 100));
            break;
        case 'M':
            articulation();
            break;
        case 'P':
        case 'R':
            add(0, std::clamp<long>(number(length_), 1, 64));
            break;
        case 'N': {
            // Numbers count semitones from 1, the C of octave 0: N46 gives octave 3, semitone 9,
            // which is 440 Hz.
            long n = std::clamp<long>(number(0), 0, 84);
            add(n == 0 ? 0 : frequencyOf(int((n - 1) / 12), int((n - 1) % 12)), length_);
            break;
        }
        default:
            if (c >= 'A' && c <= 'G') note(c);
            break; // anything else is skipped
        }
    }

    void note(char name) {
        static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
        // An accidental may push this to -1 or 12, which frequencyOf carries into the neighbouring
        // octave: C- in octave 4 is B of octave 3.
        int semitone = semitones[name - 'A'];
        if (pos_ < text_.size()) {
            const char accidental = text_[pos_];
            if (accidental == '+' || accidental == '#')
                ++semitone, ++pos_;
            else if (accidental == '-')
                --semitone, ++pos_;
        }
        // A length written after a note applies to that note alone; length_ stays as it was.
        const long length = std::clamp<long>(number(length_), 1, 64);
        add(frequencyOf(octave_, semitone), length);
    }

    void add(double frequency, long length) {
        // A quarter note at tempo 120 lasts 4 / 4 * 60 / 120 = 0.5 s; one dot makes it 0.75 s, two
        // 0.875 s.
        double seconds = 4.0 / double(length) * 60.0 / double(tempo_);
        for (double dot = seconds / 2; pos_ < text_.size() && text_[pos_] == '.'; dot /= 2, ++pos_)
            seconds += dot;
        // Articulation shortens only the audible part, so the next tone still starts on the beat.
        const double sounding = frequency > 0 ? seconds * articulation_ : 0;
        tones_.push_back(Tone{frequency, seconds, sounding, volume_});
        total_ += seconds;
    }

    void articulation() {
        if (pos_ >= text_.size()) return;
        switch (std::toupper(static_cast<unsigned char>(text_[pos_]))) {
        case 'N':
            articulation_ = 7.0 / 8.0;
            break;
        case 'L':
            articulation_ = 1.0;
            break;
        case 'S':
            articulation_ = 3.0 / 4.0;
            break;
        case 'F':
        case 'B':
            break; // foreground and background play alike here
        default:
            // The character is left unread and becomes the next command: MC plays a C.
            return;
        }
        ++pos_;
    }

    // Reads a decimal number at the current position; the fallback when there is none.
    long number(long fallback) {
        size_t start = pos_;
        long value = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            // The cap keeps a long run of digits from overflowing; callers clamp to far smaller
            // ranges.
            value = std::min(value * 10 + (text_[pos_] - '0'), 1000000L);
            ++pos_;
        }
        return pos_ == start ? fallback : value;
    }

    std::string_view text_;
    size_t pos_ = 0;
    int octave_ = 4, length_ = 4, tempo_ = 120, volume_ = 50;
    double articulation_ = 7.0 / 8.0;
    double total_ = 0;
    std::vector<Tone> tones_;
};

} // namespace

double frequencyOf(int octave, int semitoneFromC) {
    // A of octave 3 (nine semitones above middle C) is 440 Hz.
    const int fromA = (octave - 3) * 12 + semitoneFromC - 9;
    // Twelve semitones double the frequency: C of octave 4 is 3 above A, about 523.25 Hz.
    return 440.0 * std::pow(2.0, fromA / 12.0);
}

std::vector<Tone> parseTones(std::string_view text) {
    return ToneParser(text).run();
}

std::vector<int16_t> renderTones(const std::vector<Tone>& tones, int sampleRate) {
    std::vector<int16_t> pcm;
    // Carried across tones, so the sine resumes where the previous note left it.
    double phase = 0;
    for (const Tone& tone : tones) {
        const size_t total = size_t(tone.seconds * sampleRate + 0.5);
        const size_t sounding = std::min(total, size_t(tone.soundSeconds * sampleRate + 0.5));
        // A quarter of the sounding part at most, so the two fades never overlap. Below four
        // samples the ramp is 0 and neither fade branch is taken, which avoids dividing by zero.
        const size_t ramp = std::min<size_t>(sounding / 4, size_t(sampleRate / 200)); // 5 ms
        const double amplitude = 0.6 * 32767.0 * tone.volume / 100.0;
        const double step = 2 * M_PI * tone.frequency / sampleRate;
        for (size_t i = 0; i < total; ++i) {
            double sample = 0;
            if (i < sounding && tone.frequency > 0) {
                // Short fades at both ends keep the notes free of clicks.
                double envelope = 1;
                if (i < ramp)
                    envelope = double(i) / ramp;
                else if (sounding - i <= ramp)
                    envelope = double(sounding - i) / ramp;
                sample = amplitude * envelope * std::sin(phase);
                phase = std::fmod(phase + step, 2 * M_PI);
            }
            // Silence is written too, so every tone fills its whole duration.
            pcm.push_back(int16_t(sample));
        }
    }
    return pcm;
}

void playTones(std::string_view text) {
    std::vector<Tone> tones = parseTones(text);
    if (tones.empty()) return;
    core::state().platform->playTones(tones, renderTones(tones, toneSampleRate), toneSampleRate);
}

} // namespace console
