// The word list read as its entries without the line index: a line is named by the byte offset
// it starts at, its record is the one the index build writes for it (formRecord of its bytes
// before the LF, one CR before the LF dropped), and a text is looked up by a binary search over
// the list's bytes, as `look` does, landing on the entry the jump search lands on in the index.
//
// A line of more than longestLineRead bytes is not read through: the step that met it gives up
// with some line start and marks the list as overlong; the caller then waits for the index.
//
// A list told to read only what is in memory (readOnlyWhatIsInMemory) makes no read that would
// wait for the disk: the block is handed to the caller's `missing` instead, and the step that
// needed it gives up and marks the list as pending, as an overlong line does.
//
// One thread at a time: reads go through a small cache of the list's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "fileio/posix_file.h"
#include "wordlist/list/records.h"

inline constexpr int64_t longestLineRead = int64_t(1) << 20;

class ListLines {
  public:
    // Opens the list (a regular file only); not open, with `why`, when it cannot be read. Its
    // size is taken now: bytes added later are not seen.
    static ListLines open(const std::string& path, std::string& why);

    bool isOpen() const { return fd_.isOpen(); }
    // No line at all: an empty list.
    bool empty() const { return size_ == 0; }
    int64_t size() const { return size_; }

    // The record of the line that starts at `start`.
    Entry entryAt(int64_t start) const;
    // The start of the line after the one at `start`; size() when that was the last line.
    int64_t nextLine(int64_t start) const;
    // The start of the line before the one at `start` (start > 0).
    int64_t previousLine(int64_t start) const;
    // The start of the first line that begins at `offset` or after it; size() when none does.
    int64_t lineStartFrom(int64_t offset) const;
    // The start of the last line (0 on an empty list).
    int64_t lastLine() const;
    // The start of the line `lines` lines after (before, when negative) the one at `start`;
    // none when the list ends first.
    std::optional<int64_t> step(int64_t start, int64_t lines) const;
    // Steps back from `start` by up to `lines` lines, stopping at the first line; returns the
    // line reached and sets `stepped` to the lines actually stepped.
    int64_t stepBackUpTo(int64_t start, int64_t lines, int64_t& stepped) const;
    // Lines that start in [from, to), both line starts: the difference of their entry numbers.
    // Reads at most 8 MiB: -1 when they are further apart.
    // Read at most `longestCount` bytes: -1 when they are further apart.
    int64_t linesBetween(int64_t from, int64_t to) const;
    // The records of up to `rows` lines from the one at `start` on.
    std::vector<Entry> page(int64_t start, int64_t rows) const;

    // Whether the list is no longer as it was when opened: written, cut, given another date, or
    // another file under its name. Lines read before a look that finds it unchanged are lines
    // the list held at that look; once it has changed none may be shown.
    bool changed() const;

    // From now on a read that would wait for the disk is not made: `missing` is told the
    // descriptor and the bytes, and pending() is true until clearPending.
    using MissingBytes = std::function<void(int fd, int64_t offset, int64_t length)>;
    void readOnlyWhatIsInMemory(MissingBytes missing) { missing_ = std::move(missing); }
    // Whether a step since the last clearPending needed bytes not in memory: its results since
    // then are not to be trusted.
    bool pending() const { return pending_; }
    void clearPending() const { pending_ = false; }

    // Whether a step met a line longer than longestLineRead since the last clearOverlong:
    // its results since then are not to be trusted.
    bool overlong() const { return overlong_; }
    void clearOverlong() const { overlong_ = false; }

  private:
    // Makes the byte at `offset` (< size_) readable in the cache, the block reaching forward
    // from it, or back from it when `backward`. False when the list turned out shorter.
    bool load(int64_t offset, bool backward) const;
    // The first LF at or after `from`; size_ when none.
    int64_t lfFrom(int64_t from) const;
    // The last LF before `before`; -1 when none.
    int64_t lfBefore(int64_t before) const;

    // Reads [offset, offset + size): as readFully, or -2 when bytes not in memory are missing
    // (then handed to missing_).
    int64_t readBytes(char* data, int64_t size, int64_t offset) const;

    FileDescriptor fd_;
    std::string path_;
    struct stat opened_ {}; // the list as it was opened
    mutable bool changed_ = false;
    MissingBytes missing_;
    mutable bool pending_ = false;
    mutable int64_t size_ = 0; // lowered when reads find the list shorter than it was
    mutable std::vector<char> cache_;
    mutable int64_t cacheStart_ = 0, cacheEnd_ = 0;
    mutable bool overlong_ = false;
};

// Where a lookup of `lookupText` opens over the list: the first line whose key equals the
// text (A-Z lower-cased), else the last line whose key is smaller; the first line when every
// key is greater, the second-to-last when every key is smaller (the first of a one-line list),
// as jumpSearchSilent gives over the list's index. The list must not be empty.
int64_t listJumpSearch(const ListLines& list, std::string_view lookupText);
