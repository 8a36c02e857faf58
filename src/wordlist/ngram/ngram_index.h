// The n-gram index open for queries (layout: ngram_format.h). Opening checks that the file is
// one, is whole and belongs to the list: it carries the list's modification time (as the line
// index does) and was built from as many entries as the line index holds. Parts read later are
// checked as they are read: a directory page and a posting list each against their hash. A
// directory page is read and checked once and then kept: a query looks up many grams, and those of
// a query lie on a few pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wordlist/ngram/ngram_codec.h"
#include "wordlist/ngram/ngram_format.h"

// The n-gram index beside a line index: the list's name followed by ".ngrams" (the line
// index's name with ".ngrams" in place of ".ind").
std::string ngramIndexPathFor(const std::string& indexPath);

class NgramIndex {
  public:
    enum class Opened {
        ok,
        missing, // no file: nothing to say
        refused, // not an n-gram index, damaged, or not this list's: problem() says which
    };
    NgramIndex() = default;
    ~NgramIndex();
    NgramIndex(const NgramIndex&) = delete;
    NgramIndex& operator=(const NgramIndex&) = delete;

    // Opens the index at `path` for the list at `listPath` whose line index at `indexPath`
    // holds `entryCount` entries.
    Opened open(const std::string& path, const std::string& listPath, const std::string& indexPath,
                int64_t entryCount);
    // Why the file was refused, or what damage a later read found: names the file.
    const std::string& problem() const { return problem_; }

    const ngram::NgramHeader& header() const { return header_; }
    int fd() const { return fd_; }
    int64_t entryCount() const { return int64_t(header_.entryCount); }

    // The directory entry of a gram; none when no key holds it. False when the directory
    // page is damaged (problem() then says so).
    bool find(uint32_t code, std::optional<ngram::NgramDirectoryEntry>& entry);
    // Reads the directory pages of all of these grams that are not read yet, nearby pages in
    // one piece: a query's later finds then wait for no read. False on damage, as find().
    bool readPagesOf(const std::vector<uint32_t>& codes);
    // Asks the system for a posting list's bytes ahead of reading them: the lists of a query
    // are then read from the disk together, not one after another.
    void readAhead(const ngram::NgramDirectoryEntry& entry) const;

    // Marks the index damaged, with what was found.
    bool damaged(const std::string& what);

  private:
    using Page = std::vector<ngram::NgramDirectoryEntry>;
    size_t pageOf(uint32_t code) const;
    bool readPages(size_t first, size_t count);
    int fd_ = -1;
    std::string path_;
    std::string problem_;
    ngram::NgramHeader header_{};
    std::vector<ngram::NgramFence> fences_;
    std::vector<Page> pages_; // the directory pages read and checked so far; empty: not yet
};

// Entries of one posting list in increasing order, read through a small buffer. The whole list
// is checked against its count and hash once it has been read to its end (finish()).
class PostingCursor {
  public:
    PostingCursor(int fd, const ngram::NgramDirectoryEntry& entry, int64_t entryCount);
    // The current entry ordinal (0-based); none once past the last.
    bool atEnd() const { return atEnd_; }
    int64_t value() const { return value_; }
    void next();
    // The last entry of the run of consecutive entries the current one is in.
    int64_t runLast() const { return value_ + runLeft_; }
    // Moves to the first entry at or after target.
    void seek(int64_t target);
    // Reads what is left and checks the list; false when it is damaged.
    bool finish();
    bool damaged() const { return damaged_; }

  private:
    bool refill();
    void decode();
    int fd_;
    ngram::NgramDirectoryEntry entry_;
    int64_t entryCount_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0, size_ = 0;
    int64_t fileAt_ = 0, fileEnd_ = 0;
    ngram::StreamHash hash_;
    int64_t value_ = -1, runLeft_ = 0, decoded_ = 0;
    bool atEnd_ = false, damaged_ = false;
};
