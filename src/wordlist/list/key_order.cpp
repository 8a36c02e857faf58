// Keys of two records compared in place, and the words for a line out of order.
#include "wordlist/list/key_order.h"

#include <bit>
#include <cstring>

#include "text/quoted_bytes.h"
#include "wordlist/list/records.h"

namespace {

uint8_t folded(char c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : uint8_t(c);
}

// Whether the word field holds only spaces from `at` on: the key ended before it.
bool spacesFrom(const char* word, size_t at) {
    for (; at < wordLength; ++at)
        if (word[at] != ' ') return false;
    return true;
}

} // namespace

int compareRecordKeys(const char* a, const char* b) {
    const char* const wa = a + wordStart;
    const char* const wb = b + wordStart;
    size_t at = 0;
    while (at < wordLength) {
        // Equal bytes are equal folded: skip them eight at a time (sorted neighbours share most).
        if (at + 8 <= wordLength) {
            uint64_t x, y;
            std::memcpy(&x, wa + at, 8);
            std::memcpy(&y, wb + at, 8);
            if (x == y) {
                at += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little)
                at += size_t(std::countr_zero(x ^ y)) / 8; // the first byte that differs
            else
                while (wa[at] == wb[at])
                    ++at;
        } else if (wa[at] == wb[at]) {
            ++at;
            continue;
        }
        const uint8_t ca = folded(wa[at]), cb = folded(wb[at]);
        if (ca != cb) {
            // A key that ends here (trailing spaces cut) is a prefix of the other one.
            if (ca == ' ' && spacesFrom(wa, at)) return -1;
            if (cb == ' ' && spacesFrom(wb, at)) return 1;
            return ca < cb ? -1 : 1;
        }
        ++at; // the same letter in another case
    }
    return 0;
}

std::string keyOrderProblem(const KeyOrderBreak& order, bool keepUtf8) {
    return "line " + std::to_string(order.line) + ": expected a key from " +
           quotedBytes(order.keyBefore, 64, keepUtf8) + " (line " + std::to_string(order.line - 1) +
           ") on, found " + quotedBytes(order.key, 64, keepUtf8);
}

std::string keyOrderWarning(const KeyOrderBreak& order, const std::string& listShown,
                            bool keepUtf8) {
    return (listShown.empty() ? "" : listShown + ": ") + keyOrderProblem(order, keepUtf8) +
           ": the list is not sorted by key, so a lookup may land away from its word (see: "
           "tarvolique-index check)";
}
