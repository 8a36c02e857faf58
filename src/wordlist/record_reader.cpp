/*
 * Fills a buffer with 47-byte records, counted from entry 1, by positioned reads that leave the
 * descriptor's offset alone.
 */
#include "wordlist/record_reader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool readRecords(int fd, int64_t first, int64_t count, char* out) {
    constexpr int64_t recordBytes = 47;
    size_t want = size_t(count * recordBytes);
    off_t at = off_t((first - 1) * recordBytes);
    while (want > 0) {
        const ssize_t got = ::pread(fd, out, want, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break; // the end of the file
        out += got;
        at += got;
        want -= size_t(got);
    }
    // Records past the end of the file become zeros, so a short file still succeeds.
    std::memset(out, 0, want);
    return true;
}
