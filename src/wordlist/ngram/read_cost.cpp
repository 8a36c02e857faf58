// The system's read probe (mincore, a few timed reads) and the seconds a way's reads take.
#include "wordlist/ngram/read_cost.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/posix_file.h"
#include "wordlist/list/records.h"

namespace {

constexpr int64_t recordBytes = recordLength;

// Matching from memory, both scan threads together, measured at 100 million lines
// (bench/ngram_costs.sh, warm): the scan goes through some 2 GB of lines a second; a candidate's
// record read and matched costs about as much as 250 bytes of that, a byte of posting list
// decoded about 4.
constexpr double scanBytesPerSecond = 2e9;
constexpr double matchedSeconds = 250 / scanBytesPerSecond;
constexpr double decodedByteSeconds = 4 / scanBytesPerSecond;

// Pieces the system probe looks at: enough to tell a share to a few percent.
constexpr int64_t sampleWindows = 256;
constexpr int64_t windowBytes = int64_t(64) << 10;
constexpr int64_t streamProbeBytes = int64_t(4) << 20;

int64_t pageSize() {
    static const int64_t size = std::max<long>(4096, ::sysconf(_SC_PAGESIZE));
    return size;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pages of [offset, offset + length) in memory, and pages looked at.
std::pair<int64_t, int64_t> residentPages(int fd, int64_t offset, int64_t length) {
    const int64_t page = pageSize();
    const int64_t from = offset / page * page;
    const int64_t bytes = offset + length - from;
    if (bytes <= 0) return {0, 0};
    void* map = ::mmap(nullptr, size_t(bytes), PROT_READ, MAP_SHARED, fd, from);
    if (map == MAP_FAILED) return {0, 0};
    std::vector<unsigned char> vec(size_t((bytes + page - 1) / page));
    int64_t in = 0;
    if (::mincore(map, size_t(bytes), vec.data()) == 0)
        for (unsigned char v : vec)
            in += v & 1;
    else
        vec.clear();
    ::munmap(map, size_t(bytes));
    return {in, int64_t(vec.size())};
}

} // namespace

double SystemReadProbe::inMemory(int fd, int64_t offset, int64_t length) const {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    length = std::min<int64_t>(length, int64_t(st.st_size) - offset);
    if (length <= 0) return 1;
    // Evenly spread windows of the stretch; the whole of a short one.
    const int64_t windows = std::min(sampleWindows, (length + windowBytes - 1) / windowBytes);
    int64_t in = 0, seen = 0;
    for (int64_t w = 0; w < windows; ++w) {
        const int64_t at = offset + (length - std::min(length, windowBytes)) * w /
                                        std::max<int64_t>(1, windows - 1);
        const auto [resident, pages] = residentPages(fd, at, std::min(length, windowBytes));
        in += resident;
        seen += pages;
    }
    // A file that cannot be looked at counts as on the disk.
    return seen > 0 ? double(in) / double(seen) : 0;
}

double SystemReadProbe::seekSeconds(int fd, const std::vector<int64_t>& offsets) const {
    if (offsets.empty()) return 0;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t at : offsets)
        ::posix_fadvise(fd, at, 1, POSIX_FADV_WILLNEED);
    char byte;
    for (int64_t at : offsets)
        (void)readFully(fd, &byte, 1, at);
    return secondsSince(start) / double(offsets.size());
}

double SystemReadProbe::streamBytesPerSecond(int fd, int64_t offset) const {
    const std::unique_ptr<char[]> buffer(new char[size_t(streamProbeBytes)]);
    const auto start = std::chrono::steady_clock::now();
    const int64_t got = readFully(fd, buffer.get(), size_t(streamProbeBytes), offset);
    const double seconds = secondsSince(start);
    if (got < streamProbeBytes / 4 || seconds <= 0) return 0; // too short to tell
    return double(got) / seconds;
}

double streamSeconds(double bytes, double inMemory, const DiskPace& disk, bool decoding) {
    const double cold = bytes * (1 - std::clamp(inMemory, 0.0, 1.0));
    return bytes * (decoding ? decodedByteSeconds : 1 / scanBytesPerSecond) +
           (cold > 0 ? cold / std::max(1e6, disk.streamBytesPerSecond) : 0);
}

namespace {
// A gap of `records` between two candidates read from the disk.
double gapSeconds(double records, const DiskPace& disk) {
    return std::min(disk.seekSeconds,
                    records * double(recordBytes) / std::max(1e6, disk.streamBytesPerSecond));
}
} // namespace

double candidateSeconds(const std::vector<int64_t>& entries, double inMemory,
                        const DiskPace& disk) {
    double seconds = double(entries.size()) * matchedSeconds;
    const double cold = 1 - std::clamp(inMemory, 0.0, 1.0);
    if (cold <= 0 || entries.empty()) return seconds;
    double fromDisk = disk.seekSeconds;
    for (size_t i = 1; i < entries.size(); ++i)
        fromDisk += gapSeconds(double(entries[i] - entries[i - 1]), disk);
    return seconds + cold * fromDisk;
}

double spreadCandidateSeconds(double count, double span, double inMemory, const DiskPace& disk) {
    if (count <= 0) return 0;
    const double cold = 1 - std::clamp(inMemory, 0.0, 1.0);
    return count * matchedSeconds + cold * count * gapSeconds(span / count, disk);
}

int64_t joinedRecords(const DiskPace& disk) {
    const double records = disk.seekSeconds * disk.streamBytesPerSecond / double(recordBytes);
    return std::clamp<int64_t>(int64_t(records), 128, int64_t(1) << 16);
}

double candidatesWorth(double seconds) {
    return seconds / matchedSeconds;
}

std::vector<int64_t> evenSample(const std::vector<int64_t>& offsets, size_t most) {
    if (offsets.size() <= most) return offsets;
    std::vector<int64_t> out;
    out.reserve(most);
    for (size_t i = 0; i < most; ++i)
        out.push_back(offsets[i * (offsets.size() - 1) / std::max<size_t>(1, most - 1)]);
    return out;
}
