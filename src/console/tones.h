// Tone strings in music macro notation: parsing into tones and rendering them as sound.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/platform.h"

namespace console {

inline constexpr int toneSampleRate = 44100;
inline constexpr double longestToneString = 60.0; // seconds; the rest of a longer string is cut

// Commands (either case): On octave 0-6, < and > octave down and up, Ln note length 1-64,
// Tn tempo 32-255 quarter notes a minute, Vn volume 0-100, notes A-G with + or # sharp and
// - flat and an optional length and dots, Nn note number 0-84 (0 rests), Pn and Rn rests,
// MN, ML and MS articulation. Anything else is skipped. Octave 3 begins at middle C.
std::vector<Tone> parseTones(std::string_view text);
std::vector<int16_t> renderTones(const std::vector<Tone>& tones, int sampleRate);
double frequencyOf(int octave, int semitoneFromC);

} // namespace console
