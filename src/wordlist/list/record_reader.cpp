// Whole records read at their place; what lies past the end of the file reads as zero bytes.
#include "wordlist/list/record_reader.h"

#include <cstring>

#include "fileio/posix_file.h"
#include "wordlist/list/records.h"

bool readRecords(int fd, int64_t first, int64_t count, char* out) {
    const size_t want = size_t(count * recordLength);
    const int64_t got = readFully(fd, out, want, (first - 1) * recordLength);
    if (got < 0) return false;
    std::memset(out + got, 0, want - size_t(got)); // past the end of the file
    return true;
}
