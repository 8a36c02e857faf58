// A record's key taken straight from its bytes, without copying the entry.
#include "wordlist/list/record_key.h"

#include <bit>
#include <cstring>

#include "wordlist/list/records.h"

namespace {

constexpr uint64_t everyByte(uint8_t b) {
    return 0x0101010101010101ull * b;
}

// A-Z lower-cased in eight bytes at once; bytes above 127 stay as they are.
uint64_t foldAscii(uint64_t x) {
    const uint64_t high = everyByte(0x80);
    const uint64_t low7 = x & ~high;
    const uint64_t atLeastA = low7 + everyByte(0x80 - 'A');
    const uint64_t aboveZ = low7 + everyByte(0x80 - 'Z' - 1);
    const uint64_t upper = atLeastA & ~aboveZ & ~x & high;
    return x | (upper >> 2);
}

} // namespace

RecordKey foldRecordKey(const char* record, uint8_t* key) {
    if constexpr (std::endian::native == std::endian::little) {
        // Bytes 15-46 as four words; byte 46 (the CR) is not part of the word field.
        uint64_t w[4];
        std::memcpy(w, record + wordStart, sizeof w);
        const uint64_t lastByte = 0xFFull << 56;
        uint64_t spaceless[4];
        for (int i = 0; i < 4; ++i)
            spaceless[i] = w[i] ^ everyByte(' ');
        spaceless[3] &= ~lastByte;
        w[3] &= ~lastByte;
        int length = 0;
        for (int i = 3; i >= 0; --i)
            if (spaceless[i] != 0) {
                length = i * 8 + (63 - std::countl_zero(spaceless[i])) / 8 + 1;
                break;
            }
        const bool ascii = ((w[0] | w[1] | w[2] | w[3]) & everyByte(0x80)) == 0;
        for (uint64_t& x : w)
            x = foldAscii(x);
        std::memcpy(key, w, sizeof w);
        return {length, ascii};
    } else {
        int length = int(wordLength);
        while (length > 0 && record[wordStart + length - 1] == ' ')
            --length;
        bool ascii = true;
        for (size_t i = 0; i < wordLength; ++i) {
            const char c = record[wordStart + i];
            key[i] = uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            ascii = ascii && key[i] < 0x80;
        }
        return {length, ascii};
    }
}
