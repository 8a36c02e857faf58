// Letters of keys and racks, and which keys answer a rack.
#include "wordlist/ngram/anagram_letters.h"

#include <algorithm>
#include <string>

#include "text/utf8.h"

namespace anagram {

namespace {

// Insertion sort: a key has at most 31 letters, most of them far fewer.
void sortFew(Letter* letters, int count) {
    for (int i = 1; i < count; ++i) {
        const Letter v = letters[i];
        int j = i;
        for (; j > 0 && letters[j - 1] > v; --j)
            letters[j] = letters[j - 1];
        letters[j] = v;
    }
}

// Gives at most one letter for each step through the text and stops at `room`, leaving the rest
// unread. A stray byte 0xE9 becomes 0x1100E9, above every code point.
int lettersOf(std::string_view text, Letter* out, int room) {
    int count = 0;
    for (size_t at = 0; at < text.size() && count < room;) {
        const Utf8Char c = utf8CharAt(text, at);
        out[count++] = c.valid ? Letter(c.codePoint) : strayByte + uint8_t(text[at]);
        at += c.length;
    }
    return count;
}

} // namespace

int lettersOfKey(const uint8_t* key, int length, bool ascii, Letter* out) {
    // Keeps the writes within the room of `out`, and a negative length from turning into a huge
    // size.
    length = std::clamp(length, 0, maxLetters);
    if (!ascii)
        return lettersOf(std::string_view(reinterpret_cast<const char*>(key), size_t(length)), out,
                         maxLetters);
    for (int i = 0; i < length; ++i)
        out[i] = key[i];
    return length;
}

// The order is what `answers` relies on; `lettersHash` adds the letters up and does without it.
int sortedLetters(const uint8_t* key, int length, bool ascii, Letter* out) {
    const int count = lettersOfKey(key, length, ascii, out);
    sortFew(out, count);
    return count;
}

// Each step can be undone, so two different letters never share a hash. Keys are filed under sums
// of these values, so changing a constant would leave the keys of an existing index unfindable.
uint64_t letterHash(Letter letter) {
    uint64_t h = uint64_t(letter) + 0x632BE59BD9B4E019ull;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// "a\#b#" gives the letters '#', 'a', 'b' and one blank. Folding comes before the backslashes are
// read, so "\A" gives 'a' as well.
Rack parseRack(std::string_view text, bool within) {
    Rack rack;
    rack.within = within;
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    std::vector<Letter> letters(folded.size());
    letters.resize(size_t(lettersOf(folded, letters.data(), int(letters.size()))));
    for (size_t i = 0; i < letters.size(); ++i) {
        // A backslash with nothing after it is kept as a letter.
        if (letters[i] == '\\' && i + 1 < letters.size())
            rack.letters.push_back(letters[++i]); // the letter after a backslash as it is
        else if (letters[i] == '#')
            ++rack.blanks;
        else
            rack.letters.push_back(letters[i]);
    }
    std::sort(rack.letters.begin(), rack.letters.end());
    return rack;
}

// Rack a, b, t with one blank: "boat" leaves only its o uncovered and answers; "boot" leaves two
// and fails.
bool answers(const Rack& rack, const Letter* letters, int count) {
    if (count == 0 || count > rack.most()) return false;
    // With the lengths equal, staying within the blanks also means that every letter of the rack
    // was used.
    if (!rack.within && count != rack.most()) return false;
    // The key's letters the rack's letters do not cover, both sorted: each takes a blank.
    int uncovered = 0;
    size_t r = 0;
    for (int i = 0; i < count; ++i) {
        while (r < rack.letters.size() && rack.letters[r] < letters[i])
            ++r;
        if (r < rack.letters.size() && rack.letters[r] == letters[i])
            ++r;
        else if (++uncovered > rack.blanks)
            return false;
    }
    return true;
}

} // namespace anagram
