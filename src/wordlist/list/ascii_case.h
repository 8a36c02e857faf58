// Case folding as the program knows it: only the ASCII letters A-Z change; every other byte,
// those above 127 included, stays as it is.
#pragma once

#include <string>
#include <string_view>

inline std::string asciiLowerCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return folded;
}
