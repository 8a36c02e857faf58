// The n-gram build's threads, one a part, and the merge of their lists gram by gram.
#include "wordlist/ngram/ngram_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <queue>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fileio/link_target.h"
#include "fileio/posix_file.h"
#include "fileio/regular_file.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/file_state.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/records.h"
#include "wordlist/ngram/anagram_build.h"
#include "wordlist/ngram/ngram_build_chunks.h"
#include "wordlist/ngram/ngram_build_part.h"
#include "wordlist/ngram/ngram_codec.h"
#include "wordlist/ngram/ngram_format.h"

namespace {

using namespace ngram;
namespace fs = std::filesystem;
using namespace ngram::building;

constexpr int64_t progressStep = int64_t(1) << 20;
// Encoded lists held in memory by all parts together: past it a part writes its lists out as
// a chunk. A list of 100 million words stays under it (one chunk a part, no scratch file).
constexpr int64_t memoryBudget = int64_t(448) << 20;
// Grams whose tables a part holds at once (about 160 bytes each): an English list has some
// twenty thousand; only a list of many distinct byte triples comes near it.
constexpr int64_t defaultPartGrams = int64_t(1) << 19;
// A list this long is read in two parts at once when there are two cores.
constexpr int64_t twoPartEntries = int64_t(1) << 21;
// Grams of a file whose chunks are all in memory, at the most, for its lists to be laid out
// and written two halves at once (else they are merged one after the other).
constexpr int64_t maxPlannedGrams = int64_t(1) << 20;
// Keys a part holds for the anagram stage before it writes them out sorted: 32 MiB.
constexpr int64_t defaultAnagramItems = int64_t(2) << 20;

// The directory, written entry by entry in code order, and the fence of each page of it.
class DirectoryWriter {
  public:
    DirectoryWriter(int fd, int64_t offset) : out_(fd, offset) {}
    void add(const NgramDirectoryEntry& entry) {
        if (written_ % directoryPage == 0) {
            if (written_ > 0) fences_.back().pageHash = pageHash_.digest();
            fences_.push_back({entry.code, 0, 0});
            pageHash_ = StreamHash{};
        }
        pageHash_.update(&entry, sizeof entry);
        out_.write(&entry, sizeof entry);
        ++written_;
    }
    int64_t written() const { return written_; }
    // Ends the last page; false when a write failed.
    bool finish() {
        if (!fences_.empty()) fences_.back().pageHash = pageHash_.digest();
        return out_.flush();
    }
    const std::vector<NgramFence>& fences() const { return fences_; }

  private:
    BufferedWriter out_;
    std::vector<NgramFence> fences_;
    StreamHash pageHash_;
    int64_t written_ = 0;
};

void writePiece(BufferedWriter& out, const JoinedPiece& piece) {
    out.write(piece.first, piece.firstBytes);
    out.write(piece.rest, size_t(piece.end - piece.rest));
}

class Builder {
  public:
    Builder(int indexFd, int outFd, int scratchFd, int64_t entries,
            const NgramBuildOptions& options, const NgramBuildProgress& progress,
            const std::atomic<bool>* cancel)
        : outFd_(outFd), entries_(entries), options_(options), progress_(progress),
          cancel_(cancel) {
        header_ = NgramHeader{};
        std::memcpy(header_.magic, magic, sizeof magic);
        header_.version = version;
        header_.headerBytes = uint32_t(sizeof(NgramHeader));
        header_.entryCount = uint64_t(entries);
        header_.commonLimit = uint64_t(
            options.commonLimit > 0 ? options.commonLimit : std::max<int64_t>(4096, entries / 8));
        shared_.indexFd = indexFd;
        shared_.scratchFd = scratchFd;
        shared_.commonLimit = header_.commonLimit;
        shared_.cancel = cancel;
        shared_.turns = options.turns;
    }

    // Everything but the header's place; then the header. Empty on success, else why not.
    std::string build(uint64_t listBytes) {
        header_.listBytes = listBytes;
        if (std::string why = gather(); !why.empty()) return why;
        if (std::string why = merge(); !why.empty()) return why;
        header_.headerHash = hashBytes(&header_, offsetof(NgramHeader, headerHash));
        if (!writeFully(outFd_, reinterpret_cast<const char*>(&header_), sizeof header_, 0))
            return "writing failed: " + systemError();
        return {};
    }

    bool cancelled() const { return cancelled_; }
    int64_t grams() const { return int64_t(header_.gramCount); }
    int64_t fileBytes() const { return int64_t(header_.fileBytes); }

  private:
    void report(int64_t done) {
        if (progress_ && done >= nextReport_) {
            progress_(done * recordLength, 2 * entries_ * recordLength);
            nextReport_ = done + progressStep;
        }
    }

    // Reads the index in parts at once, each over its own range; then the totals of them all.
    std::string gather() {
        int parts = options_.parts;
        if (parts <= 0)
            parts = entries_ >= twoPartEntries && std::thread::hardware_concurrency() >= 2 ? 2 : 1;
        parts = int(std::clamp<int64_t>(parts, 1, std::clamp<int64_t>(entries_, 1, 16)));
        const int64_t listMemory =
            options_.listMemory > 0 ? std::max<int64_t>(options_.listMemory, 4096) : memoryBudget;
        for (int p = 0; p < parts; ++p)
            parts_.push_back(std::make_unique<Part>(
                shared_, entries_ * p / parts, entries_ * (p + 1) / parts,
                std::max<int64_t>(4096, listMemory / parts), options_.chunkGrams,
                options_.partGrams > 0 ? std::max<int64_t>(options_.partGrams, 64)
                                       : defaultPartGrams,
                options_.anagramItems > 0 ? options_.anagramItems : defaultAnagramItems));
        std::vector<std::string> errors(static_cast<size_t>(parts));
        auto gatherPart = [&](int p, auto&& report) {
            try {
                errors[size_t(p)] = parts_[size_t(p)]->gather(report);
            } catch (const std::bad_alloc&) {
                errors[size_t(p)] = "out of memory";
            } catch (...) {
                errors[size_t(p)] = "reading the line index failed";
            }
            if (!errors[size_t(p)].empty()) shared_.stop = true;
        };
        std::vector<int> unthreaded;
        {
            // The threads of parts 1 and on: each owns its Part and its entry of `errors`, and
            // shares only what Shared holds (the files at offsets no other part writes, the
            // scratch file's end under its mutex, atomics). Joined before this block ends.
            std::vector<std::jthread> threads;
            for (int p = 1; p < parts; ++p) {
                try {
                    threads.emplace_back([&, p] { gatherPart(p, [] {}); });
                } catch (const std::system_error&) {
                    unthreaded.push_back(p); // no thread to be had: read here after part 0
                }
            }
            gatherPart(0, [this] { report(shared_.read.load(std::memory_order_relaxed)); });
        }
        for (int p : unthreaded)
            gatherPart(p, [this] { report(shared_.read.load(std::memory_order_relaxed)); });
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return "cancelled";
        }
        for (const std::string& why : errors)
            if (!why.empty() && why != "cancelled") return why;
        for (const std::string& why : errors)
            if (!why.empty()) return why;

        std::vector<uint32_t> codes;
        for (const auto& part : parts_) {
            const std::vector<uint32_t> own = part->codes();
            codes.insert(codes.end(), own.begin(), own.end());
            for (int c = 0; c <= maxKeyCharacters; ++c)
                header_.lengthCounts[c] += part->lengthCounts()[c];
        }
        std::sort(codes.begin(), codes.end());
        gramCount_ = int64_t(std::unique(codes.begin(), codes.end()) - codes.begin());
        return {};
    }

    // Every gram's chunk lists, appended in chunk order (each part's chunks in the scratch
    // file, then its last one, part by part); the directory and fences beside.
    std::string merge() {
        const int64_t gramCount = gramCount_;
        const int64_t pages = (gramCount + directoryPage - 1) / directoryPage;
        header_.gramCount = uint64_t(gramCount);
        header_.directoryOffset = header_.headerBytes;
        header_.fenceOffset =
            header_.directoryOffset + uint64_t(gramCount) * sizeof(NgramDirectoryEntry);
        header_.postingsOffset = header_.fenceOffset + uint64_t(pages) * sizeof(NgramFence);

        size_t scratchChunks = 0;
        for (const auto& part : parts_)
            scratchChunks += part->chunks().size();
        if (scratchChunks == 0 && gramCount <= maxPlannedGrams) return mergeInMemory();
        const size_t bufferBytes = std::clamp<size_t>(
            (size_t(256) << 20) / std::max<size_t>(1, scratchChunks), 64 << 10, 4 << 20);
        std::vector<std::unique_ptr<ChunkSource>> sources;
        for (const auto& part : parts_) {
            for (const auto& [from, to] : part->chunks())
                sources.push_back(
                    std::make_unique<ChunkStream>(shared_.scratchFd, from, to, bufferBytes));
            sources.push_back(std::make_unique<MemoryChunk>(part->lastLists()));
        }
        const size_t chunks = sources.size();
        // Bytes of all chunks: the merge's progress.
        int64_t chunkBytes = 1;
        for (const auto& source : sources)
            chunkBytes += source->bytes();

        // The next head of each source, by code and then chunk.
        std::vector<SegmentHead> heads(chunks);
        using Item = std::pair<uint32_t, size_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
        auto advance = [&](size_t c) {
            if (sources[c]->atEnd()) return true;
            if (!sources[c]->head(heads[c])) return false;
            queue.push({heads[c].code, c});
            return true;
        };
        for (size_t c = 0; c < chunks; ++c)
            if (!advance(c)) return "reading the scratch file failed: " + systemError();

        BufferedWriter postings(outFd_, int64_t(header_.postingsOffset));
        DirectoryWriter directory(outFd_, int64_t(header_.directoryOffset));
        std::vector<size_t> sameGram;
        std::vector<uint8_t> body;
        while (!queue.empty()) {
            if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
                cancelled_ = true;
                return "cancelled";
            }
            const uint32_t code = queue.top().first;
            sameGram.clear();
            while (!queue.empty() && queue.top().first == code) {
                sameGram.push_back(queue.top().second);
                queue.pop();
            }
            uint64_t count = 0;
            for (size_t c : sameGram)
                count += heads[c].count;
            NgramDirectoryEntry entry{code, 0, count, 0, 0, 0};
            if (count > header_.commonLimit && !isLengthCode(code)) {
                entry.flags = commonFlag;
                for (size_t c : sameGram)
                    if (!sources[c]->skip(heads[c].bytes))
                        return "reading the scratch file failed: " + systemError();
            } else {
                entry.offset = uint64_t(postings.offset());
                StreamHash listHash;
                postings.hashInto(&listHash);
                int64_t previous = -1;
                for (size_t c : sameGram) {
                    const uint8_t* list = sources[c]->list(heads[c].bytes, body);
                    if (!list) return "reading the scratch file failed: " + systemError();
                    JoinedPiece piece;
                    if (!joinPiece(heads[c], list, previous, piece))
                        return "the scratch file is damaged";
                    writePiece(postings, piece);
                    previous = heads[c].last;
                }
                postings.hashInto(nullptr);
                const int64_t bytes = postings.offset() - int64_t(entry.offset);
                if (bytes >= (int64_t(1) << 32)) return "a posting list is too long";
                entry.bytes = uint32_t(bytes);
                entry.hash = uint32_t(listHash.digest());
            }
            directory.add(entry);
            const int64_t written = directory.written();
            for (size_t c : sameGram)
                if (!advance(c)) return "reading the scratch file failed: " + systemError();
            if (progress_ && (written & 0xFFF) == 0) {
                int64_t consumed = 0;
                for (const auto& source : sources)
                    consumed += source->consumed();
                report(entries_ +
                       int64_t(double(entries_) * double(consumed) / double(chunkBytes)));
            }
        }
        if (directory.written() != gramCount) return "the scratch file is damaged";
        if (!postings.flush() || !directory.finish()) return "writing failed: " + systemError();
        header_.postingsBytes = uint64_t(postings.offset()) - header_.postingsOffset;
        header_.fileBytes = uint64_t(postings.offset());
        return writeSections(directory.fences());
    }

    // Every chunk in memory: each gram's list is laid out first (its place follows from its
    // pieces' sizes), then the lists are written in two halves of about equal bytes at once,
    // on this thread and one more; then the directory.
    std::string mergeInMemory() {
        std::vector<ListPiece> pieces; // by code, then part
        for (const auto& part : parts_) {
            std::vector<ListPiece> own = part->lastLists();
            pieces.insert(pieces.end(), own.begin(), own.end());
        }
        std::stable_sort(pieces.begin(), pieces.end(), [](const ListPiece& a, const ListPiece& b) {
            return a.first.code < b.first.code;
        });
        struct Planned {
            size_t first, end; // its pieces
            NgramDirectoryEntry entry;
        };
        std::vector<Planned> plan;
        plan.reserve(size_t(gramCount_));
        uint64_t at = header_.postingsOffset;
        for (size_t i = 0; i < pieces.size();) {
            const uint32_t code = pieces[i].first.code;
            size_t end = i;
            uint64_t count = 0;
            for (; end < pieces.size() && pieces[end].first.code == code; ++end)
                count += pieces[end].first.count;
            NgramDirectoryEntry entry{code, 0, count, 0, 0, 0};
            if (count > header_.commonLimit && !isLengthCode(code)) {
                entry.flags = commonFlag;
            } else {
                uint64_t bytes = 0;
                int64_t previous = -1;
                for (size_t k = i; k < end; ++k) {
                    JoinedPiece piece;
                    if (!joinPiece(pieces[k].first, pieces[k].second, previous, piece))
                        return "the lists held are damaged";
                    bytes += piece.bytes();
                    previous = pieces[k].first.last;
                }
                if (bytes >= (uint64_t(1) << 32)) return "a posting list is too long";
                entry.offset = at;
                entry.bytes = uint32_t(bytes);
                at += bytes;
            }
            plan.push_back({i, end, entry});
            i = end;
        }
        if (int64_t(plan.size()) != gramCount_) return "the lists held are damaged";

        // Writes the lists of plan[from, to) where they were laid out, and their hashes.
        std::atomic<bool> stop{false};
        auto write = [&](size_t from, size_t to, bool reports) -> std::string {
            size_t k = from;
            while (k < to && plan[k].entry.flags == commonFlag)
                ++k;
            if (k == to) return {};
            BufferedWriter postings(outFd_, int64_t(plan[k].entry.offset));
            for (; k < to; ++k) {
                if ((k & 0xFFF) == 0) {
                    if (options_.turns) options_.turns->awaitTurn(cancel_);
                    if (stop.load(std::memory_order_relaxed) ||
                        (cancel_ && cancel_->load(std::memory_order_relaxed)))
                        return "cancelled";
                    if (reports && progress_)
                        report(entries_ + entries_ * int64_t(k - from) / int64_t(to - from));
                }
                NgramDirectoryEntry& entry = plan[k].entry;
                if (entry.flags == commonFlag) continue;
                StreamHash listHash;
                postings.hashInto(&listHash);
                int64_t previous = -1;
                for (size_t p = plan[k].first; p < plan[k].end; ++p) {
                    JoinedPiece piece;
                    if (!joinPiece(pieces[p].first, pieces[p].second, previous, piece))
                        return "the lists held are damaged";
                    writePiece(postings, piece);
                    previous = pieces[p].first.last;
                }
                postings.hashInto(nullptr);
                if (uint64_t(postings.offset()) != entry.offset + entry.bytes)
                    return "the lists held are damaged";
                entry.hash = uint32_t(listHash.digest());
            }
            if (!postings.flush()) return "writing failed: " + systemError();
            return {};
        };
        size_t split = 0;
        const uint64_t half = header_.postingsOffset + (at - header_.postingsOffset) / 2;
        while (split < plan.size() &&
               (plan[split].entry.flags == commonFlag || plan[split].entry.offset < half))
            ++split;
        std::string secondWhy, firstWhy;
        {
            // The thread of the second half: owns plan[split, end) and secondWhy, writes the
            // file only where those lists go and reads the lists held (no one writes them
            // now); `stop` tells it to end early. Joined before this block ends.
            std::jthread second;
            try {
                second = std::jthread([&] {
                    try {
                        secondWhy = write(split, plan.size(), false);
                    } catch (...) {
                        secondWhy = "out of memory";
                    }
                    if (!secondWhy.empty()) stop = true;
                });
            } catch (const std::system_error&) {
                secondWhy = write(split, plan.size(), false); // no thread to be had: here
            }
            try {
                firstWhy = write(0, split, true);
            } catch (...) {
                firstWhy = "out of memory";
            }
            if (!firstWhy.empty()) stop = true;
        }
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return "cancelled";
        }
        if (!firstWhy.empty()) return firstWhy;
        if (!secondWhy.empty()) return secondWhy;

        DirectoryWriter directory(outFd_, int64_t(header_.directoryOffset));
        for (const Planned& planned : plan)
            directory.add(planned.entry);
        if (!directory.finish()) return "writing failed: " + systemError();
        header_.postingsBytes = at - header_.postingsOffset;
        header_.fileBytes = at;
        return writeSections(directory.fences());
    }

    // The fences, and their hash; then the anagram section after the postings.
    std::string writeSections(const std::vector<NgramFence>& fences) {
        header_.sectionsHash = hashBytes(fences.data(), fences.size() * sizeof(NgramFence));
        if (!writeFully(outFd_, reinterpret_cast<const char*>(fences.data()),
                        fences.size() * sizeof(NgramFence), int64_t(header_.fenceOffset)))
            return "writing failed: " + systemError();
        std::vector<const AnagramCollector*> collectors;
        for (const auto& part : parts_)
            collectors.push_back(&part->anagrams());
        header_.anagramOffset = header_.fileBytes;
        int64_t anagramBytes = 0;
        if (std::string why =
                writeAnagramSection(outFd_, int64_t(header_.anagramOffset), collectors,
                                    shared_.scratchFd, cancel_, anagramBytes);
            !why.empty()) {
            if (why == "cancelled") cancelled_ = true;
            return why;
        }
        header_.anagramBytes = uint64_t(anagramBytes);
        header_.fileBytes = header_.anagramOffset + header_.anagramBytes;
        if (progress_) progress_(2 * entries_ * recordLength, 2 * entries_ * recordLength);
        return {};
    }

    const int outFd_;
    const int64_t entries_;
    const NgramBuildOptions options_;
    const NgramBuildProgress& progress_;
    const std::atomic<bool>* cancel_;
    bool cancelled_ = false;
    int64_t nextReport_ = 0;
    NgramHeader header_;
    Shared shared_;
    std::vector<std::unique_ptr<Part>> parts_;
    int64_t gramCount_ = 0; // grams that occur
};

NgramBuildResult failure(std::string why) {
    NgramBuildResult result;
    result.error = std::move(why);
    return result;
}

} // namespace

NgramBuildResult buildNgramIndex(const std::string& wordlistPath, const std::string& indexPath,
                                 const std::string& ngramLinkPath,
                                 const NgramBuildProgress& progress,
                                 const std::atomic<bool>* cancel,
                                 const NgramBuildOptions& options) {
    struct stat listStat {
    }, indexStat{};
    if (::stat(wordlistPath.c_str(), &listStat) != 0)
        return failure("cannot read " + wordlistPath + ": " + systemError());
    std::string openProblem;
    FileDescriptor index = openRegularFile(indexPath, openProblem);
    if (!index.isOpen()) return failure("cannot read " + indexPath + ": " + openProblem);
    if (::fstat(index.get(), &indexStat) != 0)
        return failure("cannot read " + indexPath + ": " + systemError());
    const IndexStanding standing = indexStanding(listStat, indexStat);
    if (standing != IndexStanding::listsOwn && standing != IndexStanding::olderRule)
        return failure(indexPath + " is not the line index of " + wordlistPath + " (" +
                       standingProblem(standing) + standingDetail(listStat, indexStat) + ")");
    const int64_t entries = int64_t(indexStat.st_size) / recordLength;
    // Behind someone's reads, no read-ahead of the system's queued before them (see turns).
    ::posix_fadvise(index.get(), 0, 0, options.turns ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);

    // A link at the n-gram index's name stays, as the line index's does, when it is the user's.
    removeStalePartialIndexes(ngramLinkPath);
    std::string refused;
    const std::string ngramPath = linkTarget(ngramLinkPath, &refused);
    if (ngramPath.empty()) return failure(ngramLinkPath + ": " + refused);
    struct stat targetAtStart;
    const bool targetThere = ::lstat(ngramPath.c_str(), &targetAtStart) == 0;
    removeStalePartialIndexes(ngramPath);
    std::string partial;
    // Locked while the build runs (a duplicate keeps the lock past the close, to the rename), so
    // that no other program's build takes the file for a leftover and removes it.
    FileDescriptor out(createLockedPartial(ngramPath, partial));
    if (!out.isOpen()) return failure("cannot create " + partial + ": " + systemError());
    const OwnPartialName listed(ngramLinkPath, partial, out.get());
    FileDescriptor lock(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
    if (!lock.isOpen()) {
        const std::string why = "cannot create " + partial + ": " + systemError();
        ::unlink(partial.c_str());
        return failure(why);
    }
    // The scratch file has no name (O_TMPFILE in the index's folder): nothing is left of it
    // however the build ends. Where the file system cannot make one, it is named for a moment:
    // a new file (a taken name passed over), never one planted there.
    std::string scratchName = partial + ".scratch";
    const std::string folder = fs::path(ngramPath).has_parent_path()
                                   ? fs::path(ngramPath).parent_path().string()
                                   : std::string(".");
    FileDescriptor scratch(::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600));
    if (!scratch.isOpen() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        scratch = FileDescriptor(createNewFile(partial + ".scratch", scratchName));
        if (scratch.isOpen()) ::unlink(scratchName.c_str());
    }
    if (!scratch.isOpen()) {
        const std::string why = "cannot create " + scratchName + ": " + systemError();
        ::unlink(partial.c_str());
        return failure(why);
    }

    NgramBuildOptions settled = options;
    settled.chunkGrams = settled.chunkGrams > 0 ? std::max<int64_t>(settled.chunkGrams, 16)
                                                : std::numeric_limits<int64_t>::max();
    std::string why;
    bool cancelled = false;
    int64_t grams = 0, bytes = 0;
    {
        Builder builder(index.get(), out.get(), scratch.get(), entries, settled, progress, cancel);
        try {
            why = builder.build(uint64_t(listStat.st_size));
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        }
        cancelled = builder.cancelled();
        grams = builder.grams();
        bytes = builder.fileBytes();
    }
    scratch.close();
    if (why.empty()) {
        if (const int error = markIndexAsLists(out.get(), listStat))
            why = "cannot set the time of " + partial + ": " + std::strerror(error);
    } else if (!cancelled) {
        why = partial + ": " + why;
    }
    // Before the rename: the list and its line index are still the files read, as they were, and
    // every entry of the index went in.
    if (why.empty()) {
        struct stat listNow {
        }, indexNow{}, indexNamed{};
        if (::stat(wordlistPath.c_str(), &listNow) != 0 || !sameFileState(listStat, listNow))
            why = listChangedWhileBuilt;
        else if (::fstat(index.get(), &indexNow) != 0 || !sameFileState(indexStat, indexNow) ||
                 ::stat(indexPath.c_str(), &indexNamed) != 0 ||
                 !sameFileState(indexStat, indexNamed))
            why = "the line index " + indexPath + " changed while the n-gram index was built";
    }
    if (why.empty())
        if (const int error = givePublishedMode(out.get()))
            why = "cannot set the mode of " + partial + ": " + std::strerror(error);
    const bool closed = out.close();
    if (why.empty() && !closed) why = "writing " + partial + " failed: " + systemError();
    if (why.empty()) why = replaceProblem(ngramPath, targetThere ? &targetAtStart : nullptr);
    if (why.empty() && ::rename(partial.c_str(), ngramPath.c_str()) != 0)
        why = "cannot rename " + partial + " to " + ngramPath + ": " + systemError();
    if (!why.empty()) {
        ::unlink(partial.c_str());
        NgramBuildResult result = failure(cancelled ? "cancelled" : why);
        result.cancelled = cancelled;
        return result;
    }
    NgramBuildResult result;
    result.ok = true;
    result.entries = entries;
    result.grams = grams;
    result.fileBytes = bytes;
    return result;
}
