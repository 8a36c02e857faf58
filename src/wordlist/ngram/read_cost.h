// What a query's reads will cost where its files are: the pages already in memory are nearly
// free, a read from the disk is not, and how much it costs depends on the disk. The choice
// between the n-gram index and the scan weighs both ways in seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the files are: asked by the query before it chooses its way. The system's probe looks
// at the page cache and times a few reads; tests pass their own.
class ReadProbe {
  public:
    virtual ~ReadProbe() = default;
    // The share, 0 to 1, of the pages of bytes [offset, offset + length) of `fd` in memory.
    virtual double inMemory(int fd, int64_t offset, int64_t length) const = 0;
    // Seconds a read of one small piece elsewhere on the disk takes when many are asked for at
    // once, measured on pieces at `offsets` of `fd` that are not in memory (they are then).
    virtual double seekSeconds(int fd, const std::vector<int64_t>& offsets) const = 0;
    // Bytes a second the disk gives a stream of `fd` from `offset`, where it is not in memory.
    virtual double streamBytesPerSecond(int fd, int64_t offset) const = 0;
};

// The page cache through mincore over a mapping of the file; a few reads timed.
class SystemReadProbe final : public ReadProbe {
  public:
    double inMemory(int fd, int64_t offset, int64_t length) const override;
    double seekSeconds(int fd, const std::vector<int64_t>& offsets) const override;
    double streamBytesPerSecond(int fd, int64_t offset) const override;
};
// The disk as measured: asked only when some of a way's reads are not in memory.
struct DiskPace {
    double seekSeconds = 0;
    double streamBytesPerSecond = 0;
};

// Seconds to read `bytes` in order and match them (a scan, posting lists decoded with
// `decoding`), `inMemory` of them in memory.
double streamSeconds(double bytes, double inMemory, const DiskPace& disk, bool decoding = false);
// Seconds to read and match the records of these entries (0-based, increasing), `inMemory` of
// them in memory: from the disk each gap costs a seek or the bytes in between, the less of them.
double candidateSeconds(const std::vector<int64_t>& entries, double inMemory, const DiskPace& disk);
// The same for `count` candidates spread evenly over `span` records.
double spreadCandidateSeconds(double count, double span, double inMemory, const DiskPace& disk);
// Records between two candidates read in one piece: what a seek would cost in bytes read on.
int64_t joinedRecords(const DiskPace& disk);
// Candidates read in memory at most (past that the scan is never dearer).
double candidatesWorth(double seconds);

// Pieces sampled from `offsets` (increasing), at most `most`, spread evenly.
std::vector<int64_t> evenSample(const std::vector<int64_t>& offsets, size_t most);
