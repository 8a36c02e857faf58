// The key of a 47-byte record derived in place: the word field (bytes 15-45) A-Z lower-cased
// into a buffer on the caller's stack, its length without the trailing spaces.
#pragma once

#include <cstdint>

struct RecordKey {
    int length; // bytes of the key, 0 to 31
    bool ascii; // no byte of the word field above 127
};

// Writes the lower-cased word field into key[0..32) (bytes past the length are padding) and
// returns the key's length.
RecordKey foldRecordKey(const char* record, uint8_t* key);
