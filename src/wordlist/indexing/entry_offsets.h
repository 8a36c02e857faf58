// Which entry starts at which byte of the word list, for the part of it a running build has cut
// into records: the build marks each block it has taken, and a reader that knows a line's byte
// offset gets its entry number from the last mark before it, counting the lines in between.
//
// Threads: the building thread calls mark; any other thread reads at any time. The marks are a
// list under a mutex, only ever appended to, with offsets and entry counts that only grow.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class EntryOffsets {
  public:
    struct Mark {
        int64_t entriesBefore; // entries that start before `offset`
        int64_t offset;        // a line start, or the list's end
    };
    // Notes that every line starting before `offset` is counted: `entriesBefore` of them.
    void mark(int64_t entriesBefore, int64_t offset);
    // The last mark at or before `offset`, when the build has come that far; none before.
    std::optional<Mark> markFor(int64_t offset) const;

  private:
    mutable std::mutex mutex_;
    std::vector<Mark> marks_;
};
