// The list sorter: blocks of lines sorted by workers, spilled as runs when memory runs short, and
// merged with repeated (code, word) pairs dropped.
#include "wordlist/indexing/list_sorter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wordlist/indexing/block_writer.h"
#include "wordlist/list/records.h"

namespace {

// A line's place in a block: the first eight bytes of its key, big-endian (most lines are placed
// by these alone), and where its bytes are.
struct SortEntry {
    uint64_t prefix;
    uint64_t at;
};
static_assert(sizeof(SortEntry) == 16);

// A line as the sorter keeps it: a byte that holds its length (bit 7: bytes 4-14 are spaces and
// are left out), then the code and the word, or the whole line.
constexpr unsigned char blankFree = 0x80;
constexpr size_t freeBytes = wordStart - 3;
constexpr size_t longestItem = 1 + 45;
constexpr char blanks[freeBytes + 1] = "           ";

inline size_t itemSize(const char* item) {
    return 1 + (static_cast<unsigned char>(item[0]) & 0x3F);
}

// The parts of a kept line that order it.
struct ItemView {
    const char* code;
    const char* free; // bytes 4-14
    const char* word;
    uint32_t wordBytes; // as written, trailing spaces included
    uint32_t keyBytes;  // without trailing spaces
};

inline uint32_t withoutTrailingSpaces(const char* word, uint32_t length) {
    while (length > 0 && word[length - 1] == ' ')
        --length;
    return length;
}

inline ItemView viewOfItem(const char* item) {
    const unsigned char head = static_cast<unsigned char>(item[0]);
    const uint32_t length = head & 0x3F;
    ItemView v;
    v.code = item + 1;
    if (head & blankFree) {
        v.free = blanks;
        v.word = item + 4;
        v.wordBytes = length - 3;
    } else {
        v.free = item + 4;
        v.word = item + 1 + wordStart;
        v.wordBytes = length - uint32_t(wordStart);
    }
    v.keyBytes = withoutTrailingSpaces(v.word, v.wordBytes);
    return v;
}

inline ItemView viewOfLine(std::string_view line) {
    ItemView v;
    v.code = line.data();
    v.free = line.data() + 3;
    v.word = line.data() + wordStart;
    v.wordBytes = uint32_t(line.size() - wordStart);
    v.keyBytes = withoutTrailingSpaces(v.word, v.wordBytes);
    return v;
}

inline unsigned char folded(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return unsigned(b - 'A') < 26u ? static_cast<unsigned char>(b + 32) : b;
}

inline uint64_t keyPrefix(const ItemView& v) {
    uint64_t prefix = 0;
    const uint32_t n = std::min<uint32_t>(v.keyBytes, 8);
    for (uint32_t i = 0; i < n; ++i)
        prefix |= uint64_t(folded(v.word[i])) << (56 - 8 * i);
    return prefix;
}

inline int sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Key, code, word: 0 when the two are the same (code, word).
inline int comparePair(const ItemView& a, const ItemView& b) {
    const uint32_t n = std::min(a.keyBytes, b.keyBytes);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char x = folded(a.word[i]), y = folded(b.word[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.keyBytes != b.keyBytes) return a.keyBytes < b.keyBytes ? -1 : 1;
    if (const int c = std::memcmp(a.code, b.code, 3)) return sign(c);
    if (const int c = std::memcmp(a.word, b.word, n)) return sign(c);
    return 0;
}

// The same pair in two lines that differ elsewhere: the free bytes, then the trailing spaces.
inline int compareRest(const ItemView& a, const ItemView& b) {
    if (const int c = std::memcmp(a.free, b.free, freeBytes)) return sign(c);
    return a.wordBytes == b.wordBytes ? 0 : (a.wordBytes < b.wordBytes ? -1 : 1);
}

inline bool itemBefore(uint64_t prefixA, const char* a, uint64_t prefixB, const char* b) {
    if (prefixA != prefixB) return prefixA < prefixB;
    const ItemView va = viewOfItem(a), vb = viewOfItem(b);
    const int c = comparePair(va, vb);
    return c != 0 ? c < 0 : compareRest(va, vb) < 0;
}

// The list line of a kept one, into `out` (room for 45 bytes); gives its length.
inline size_t lineOfItem(const char* item, char* out) {
    const unsigned char head = static_cast<unsigned char>(item[0]);
    const size_t length = head & 0x3F;
    if (!(head & blankFree)) {
        std::memcpy(out, item + 1, length);
        return length;
    }
    std::memcpy(out, item + 1, 3);
    std::memcpy(out + 3, blanks, freeBytes);
    std::memcpy(out + wordStart, item + 4, length - 3);
    return wordStart + length - 3;
}

std::string errorText(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

// What a merge reads from: a sorted span of a block in memory, or a run on disk.
class MergeSource {
  public:
    MergeSource(const char* base, const SortEntry* from, const SortEntry* to)
        : base_(base), next_(from), end_(to) {}
    MergeSource(int fd, int64_t bytes, size_t bufferBytes)
        : fd_(fd), fileBytes_(bytes), buffer_(std::max(bufferBytes, 2 * longestItem)) {}

    // Moves to the first line (or the next one); false at the end or on a read error.
    bool advance() {
        if (fd_ < 0) {
            if (next_ == end_) return false;
            item = base_ + next_->at;
            prefix = next_->prefix;
            ++next_;
            return true;
        }
        if (item) at_ += itemSize(item);
        if (size_t(filled_ - at_) < longestItem && !refill()) return false;
        if (at_ == filled_) return false;
        item = buffer_.data() + at_;
        prefix = keyPrefix(viewOfItem(item));
        return true;
    }
    int error() const { return error_; }

    const char* item = nullptr;
    uint64_t prefix = 0;

  private:
    bool refill() {
        const size_t left = filled_ - at_;
        std::memmove(buffer_.data(), buffer_.data() + at_, left);
        at_ = 0;
        filled_ = left;
        item = nullptr;
        const int64_t wanted =
            std::min<int64_t>(int64_t(buffer_.size() - left), fileBytes_ - read_);
        if (wanted <= 0) return true;
        const int64_t got = readFully(fd_, buffer_.data() + left, size_t(wanted), read_);
        if (got != wanted) {
            error_ = got < 0 ? errno : EIO;
            return false;
        }
        read_ += got;
        filled_ += size_t(got);
        return true;
    }

    const char* base_ = nullptr;
    const SortEntry* next_ = nullptr;
    const SortEntry* end_ = nullptr;
    int fd_ = -1;
    int64_t fileBytes_ = 0, read_ = 0;
    std::vector<char> buffer_;
    size_t at_ = 0, filled_ = 0;
    int error_ = 0;
};

// A run being written: kept lines, buffered, written one after another from offset 0.
class RunSink {
  public:
    RunSink(int fd, size_t bufferBytes) : fd_(fd), buffer_(std::max(bufferBytes, longestItem)) {}
    bool put(const char* item) {
        const size_t size = itemSize(item);
        if (used_ + size > buffer_.size() && !flush()) return false;
        std::memcpy(buffer_.data() + used_, item, size);
        used_ += size;
        return true;
    }
    bool flush() {
        if (used_ > 0 && !writeFully(fd_, buffer_.data(), used_, written_)) {
            error_ = errno;
            return false;
        }
        written_ += int64_t(used_);
        used_ = 0;
        return true;
    }
    int64_t written() const { return written_; }
    int error() const { return error_; }

  private:
    int fd_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    int64_t written_ = 0;
    int error_ = 0;
};

// The list being written: each kept line as its text and an LF, handed to a writer thread.
class ListSink {
  public:
    static constexpr size_t blockBytes = size_t(1) << 20;
    explicit ListSink(int fd) : writer_(fd, blockBytes, 0) {}
    bool put(const char* item) {
        if (used_ + 46 > blockBytes) {
            if (!writer_.submit(used_)) return false;
            used_ = 0;
        }
        char* at = writer_.block() + used_;
        const size_t length = lineOfItem(item, at);
        at[length] = '\n';
        used_ += length + 1;
        return true;
    }
    bool flush() { return (used_ == 0 || writer_.submit(used_)) && writer_.finish(); }
    int error() { return writer_.error(); }

  private:
    BlockWriter writer_;
    size_t used_ = 0;
};

// Merges the sources into `sink`, each (code, word) once: the sources are sorted, so a pair's
// lines meet one after another. Gives the lines put, or -1 on a failed read or write (`readError`
// holds a read's errno, else the sink has the write's) or when `stop` says so.
template <class Sink, class Stop, class Progress>
int64_t mergeInto(std::vector<MergeSource>& sources, Sink& sink, int& readError, Stop stop,
                  Progress progress) {
    std::vector<MergeSource*> heap;
    for (MergeSource& s : sources) {
        if (s.advance())
            heap.push_back(&s);
        else if (s.error()) {
            readError = s.error();
            return -1;
        }
    }
    const auto after = [](const MergeSource* a, const MergeSource* b) {
        return itemBefore(b->prefix, b->item, a->prefix, a->item);
    };
    std::make_heap(heap.begin(), heap.end(), after);
    char last[longestItem];
    bool haveLast = false;
    int64_t put = 0, seen = 0, bytes = 0;
    while (!heap.empty()) {
        MergeSource* top = heap.front();
        const ItemView view = viewOfItem(top->item);
        const size_t size = itemSize(top->item);
        if (!haveLast || comparePair(viewOfItem(last), view) != 0) {
            if (!sink.put(top->item)) return -1;
            std::memcpy(last, top->item, size);
            haveLast = true;
            ++put;
        }
        bytes += int64_t(size);
        if ((++seen & 0xFFFF) == 0) {
            if (stop()) return -1;
            progress(bytes);
        }
        std::pop_heap(heap.begin(), heap.end(), after);
        if (top->advance()) {
            std::push_heap(heap.begin(), heap.end(), after);
        } else {
            if (top->error()) {
                readError = top->error();
                return -1;
            }
            heap.pop_back();
        }
    }
    progress(bytes);
    return put;
}

// Bytes of the merge's share of memory each run's reader takes at least and at most.
constexpr size_t leastRunBuffer = 512;
constexpr size_t mostRunBuffer = size_t(1) << 20;
// Bytes of a block at most: sorted faster than larger ones (16 MiB did best at 100 million
// words, 64 MiB took a fifth longer), while the next ones fill.
constexpr int64_t largestBlock = int64_t(16) << 20;
// Runs merged at once at most: each holds a descriptor.
constexpr size_t mostFanIn = 256;

} // namespace

int compareListLines(std::string_view a, std::string_view b) {
    const ItemView va = viewOfLine(a), vb = viewOfLine(b);
    const int c = comparePair(va, vb);
    return c != 0 ? c : compareRest(va, vb);
}

struct ListSorter::Block {
    std::unique_ptr<SortEntry[]> memory;
    size_t capacity = 0;                          // bytes
    size_t used = 0;                              // bytes of kept lines, from the front
    size_t count = 0;                             // entries, at the back
    std::vector<std::pair<size_t, size_t>> spans; // sorted stretches of the entries
    size_t spansLeft = 0;                         // of those, still being sorted
    enum State { idle, filling, sorting, sorted, writing } state = idle;
    uint64_t order = 0;

    char* bytes() { return reinterpret_cast<char*>(memory.get()); }
    SortEntry* entries() { return memory.get() + capacity / sizeof(SortEntry) - count; }
    void reset() {
        used = count = spansLeft = 0;
        spans.clear();
        state = idle;
    }
};

struct ListSorter::Run {
    FileDescriptor fd;
    int64_t bytes = 0;
};

ListSorter::ListSorter(ListSorterOptions options) : options_(std::move(options)) {
    options_.memoryBytes = std::max(options_.memoryBytes, leastSortMemory);
    options_.threads = std::max(options_.threads, 1);
    // A sixteenth of the memory is the merge's, for reading the runs. The rest is cut into blocks
    // small enough to be sorted in the processor's caches' reach and while the next ones fill,
    // at least one a worker and one being filled.
    const int64_t forBlocks = options_.memoryBytes - options_.memoryBytes / 16;
    blockCount_ = std::max(size_t(options_.threads) + 1, size_t(forBlocks / largestBlock));
    blockBytes_ = size_t(forBlocks) / blockCount_ / sizeof(SortEntry) * sizeof(SortEntry);
}

ListSorter::~ListSorter() {
    stopWorkers();
    runs_.clear();
    if (scratch_.isOpen()) {
        // Only the folder this sorter made, should its name have gone to another meanwhile.
        struct stat opened, named;
        if (::fstat(scratch_.get(), &opened) == 0 &&
            ::lstat(options_.scratchFolder.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            ::rmdir(options_.scratchFolder.c_str());
    }
}

void ListSorter::startWorkers() {
    // Every signal blocked while they start, so they begin with it blocked.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
        for (int i = 0; i < options_.threads; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        stopWorkers();
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ListSorter::stopWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    workChanged_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

void ListSorter::fail(const std::string& message) {
    const std::lock_guard lock(mutex_);
    if (error_.empty()) error_ = message;
    failed_.store(true, std::memory_order_release);
}

bool ListSorter::checkCancel() {
    if (!options_.cancel || !options_.cancel->load(std::memory_order_relaxed)) return false;
    cancelled_ = true;
    stopWorkers();
    return true;
}

bool ListSorter::add(std::string_view line) {
    if ((added_ & 0xFFFF) == 0 && checkCancel()) return false;
    if (failed_.load(std::memory_order_acquire)) {
        stopWorkers();
        return false;
    }
    Block* block = current_;
    const size_t itemBytes = 1 + line.size();
    if (!block ||
        block->used + itemBytes + sizeof(SortEntry) * (block->count + 1) > block->capacity) {
        if (!rotate()) return false;
        block = current_;
    }
    char* item = block->bytes() + block->used;
    const bool blank = std::memcmp(line.data() + 3, blanks, freeBytes) == 0;
    if (blank) {
        item[0] = char(blankFree | (line.size() - freeBytes));
        std::memcpy(item + 1, line.data(), 3);
        std::memcpy(item + 4, line.data() + wordStart, line.size() - wordStart);
    } else {
        item[0] = char(line.size());
        std::memcpy(item + 1, line.data(), line.size());
    }
    ++block->count;
    *block->entries() = {keyPrefix(viewOfLine(line)), block->used};
    block->used += itemSize(item);
    ++added_;
    return true;
}

bool ListSorter::rotate() {
    if (workers_.empty()) startWorkers();
    if (current_) {
        current_->spans = {{0, current_->count}};
        current_->spansLeft = 1;
        current_->state = Block::sorting;
        submit({Task::sort, current_, 0});
        current_ = nullptr;
    }
    current_ = freeBlock();
    return current_ != nullptr;
}

void ListSorter::submit(Job job) {
    {
        const std::lock_guard lock(mutex_);
        // A run frees a block: it goes before the sorts that wait.
        if (job.task == Task::write)
            jobs_.push_front(job);
        else
            jobs_.push_back(job);
    }
    workChanged_.notify_one();
}

ListSorter::Block* ListSorter::freeBlock() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (failed_.load(std::memory_order_relaxed)) break;
        if (options_.cancel && options_.cancel->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            break;
        }
        for (const auto& b : blocks_)
            if (b->state == Block::idle) {
                b->state = Block::filling;
                b->order = nextOrder_++;
                return b.get();
            }
        if (blocks_.size() < blockCount_) {
            auto block = std::make_unique<Block>();
            block->memory =
                std::make_unique_for_overwrite<SortEntry[]>(blockBytes_ / sizeof(SortEntry));
            block->capacity = blockBytes_;
            block->state = Block::filling;
            block->order = nextOrder_++;
            blocks_.push_back(std::move(block));
            return blocks_.back().get();
        }
        // Memory is short: the oldest sorted block goes to the disk as a run.
        Block* oldest = nullptr;
        bool writing = false;
        for (const auto& b : blocks_) {
            writing = writing || b->state == Block::writing;
            if (b->state == Block::sorted && (!oldest || b->order < oldest->order))
                oldest = b.get();
        }
        if (!writing && oldest) {
            oldest->state = Block::writing;
            jobs_.push_front({Task::write, oldest, 0});
            workChanged_.notify_one();
        }
        doneChanged_.wait(lock);
    }
    lock.unlock();
    stopWorkers();
    return nullptr;
}

void ListSorter::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        workChanged_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        const Job job = jobs_.front();
        jobs_.pop_front();
        ++busy_;
        lock.unlock();
        runJob(job);
        lock.lock();
        --busy_;
        doneChanged_.notify_all();
    }
}

void ListSorter::runJob(const Job& job) {
    Block& block = *job.block;
    if (job.task == Task::sort) {
        const auto [from, to] = block.spans[job.span];
        SortEntry* const entries = block.entries();
        const char* const base = block.bytes();
        std::sort(entries + from, entries + to, [base](const SortEntry& a, const SortEntry& b) {
            return itemBefore(a.prefix, base + a.at, b.prefix, base + b.at);
        });
        const std::lock_guard lock(mutex_);
        if (--block.spansLeft == 0) block.state = Block::sorted;
        return;
    }
    Run run;
    try {
        if (openRunFile(run.fd)) {
            std::vector<MergeSource> sources;
            for (const auto& [from, to] : block.spans)
                sources.emplace_back(block.bytes(), block.entries() + from, block.entries() + to);
            RunSink sink(run.fd.get(), mostRunBuffer);
            int readError = 0;
            const int64_t put = mergeInto(
                sources, sink, readError, [] { return false; }, [](int64_t) {});
            if (put < 0 || !sink.flush()) {
                fail("writing to the scratch folder " + options_.scratchFolder +
                     " failed: " + errorText(sink.error()));
            } else {
                run.bytes = sink.written();
                const std::lock_guard lock(mutex_);
                runBytes_ += run.bytes;
                ++runsMade_;
                runs_.push_back(std::move(run));
            }
        }
    } catch (const std::exception& e) {
        fail(std::string("sorting failed: ") + e.what());
    }
    const std::lock_guard lock(mutex_);
    block.reset();
}

bool ListSorter::openRunFile(FileDescriptor& fd) {
    {
        const std::lock_guard lock(mutex_);
        if (!scratch_.isOpen()) {
            const std::string& folder = options_.scratchFolder;
            if (::mkdir(folder.c_str(), 0700) != 0) {
                error_ = error_.empty()
                             ? "cannot make the scratch folder " + folder + ": " + errorText(errno)
                             : error_;
                failed_.store(true, std::memory_order_release);
                return false;
            }
            FileDescriptor dir(
                ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // Locked while this sorter lives: a folder whose lock is free is a leftover.
            if (!dir.isOpen() || ::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::rmdir(folder.c_str());
                if (error_.empty())
                    error_ = "cannot open the scratch folder " + folder + ": " + errorText(error);
                failed_.store(true, std::memory_order_release);
                return false;
            }
            scratch_ = std::move(dir);
        }
    }
    const std::string name = "run-" + std::to_string(nextRunName_++);
    fd = FileDescriptor(::openat(scratch_.get(), name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isOpen()) {
        fail("cannot create a run in the scratch folder " + options_.scratchFolder + ": " +
             errorText(errno));
        return false;
    }
    // Open, but nameless from now on: nothing of it is left however the process ends.
    ::unlinkat(scratch_.get(), name.c_str(), 0);
    return true;
}

bool ListSorter::waitIdle() {
    std::unique_lock lock(mutex_);
    doneChanged_.wait(lock, [&] { return jobs_.empty() && busy_ == 0; });
    return !failed_.load(std::memory_order_relaxed);
}

bool ListSorter::mergeRuns(size_t fanIn) {
    // The oldest runs merged into one, until few enough are left to merge at once.
    const size_t buffer = std::max(leastRunBuffer, size_t(options_.memoryBytes / 16) / fanIn);
    while (runs_.size() > fanIn) {
        std::vector<MergeSource> sources;
        for (size_t i = 0; i < fanIn; ++i)
            sources.emplace_back(runs_[i].fd.get(), runs_[i].bytes, buffer);
        Run run;
        if (!openRunFile(run.fd)) return false;
        RunSink sink(run.fd.get(), buffer);
        int readError = 0;
        const auto stop = [this] { return checkCancel(); };
        if (mergeInto(sources, sink, readError, stop, [](int64_t) {}) < 0 || !sink.flush()) {
            if (cancelled_) return false;
            fail(readError ? "reading the scratch folder " + options_.scratchFolder +
                                 " failed: " + errorText(readError)
                           : "writing to the scratch folder " + options_.scratchFolder +
                                 " failed: " + errorText(sink.error()));
            return false;
        }
        run.bytes = sink.written();
        ++runsMade_;
        runs_.erase(runs_.begin(), runs_.begin() + ptrdiff_t(fanIn));
        runs_.push_back(std::move(run));
    }
    return true;
}

bool ListSorter::finish(int fd, const SortProgress& progress) {
    if (checkCancel() || failed_.load(std::memory_order_acquire)) {
        stopWorkers();
        return false;
    }
    if (current_) {
        if (current_->count == 0) {
            const std::lock_guard lock(mutex_);
            current_->reset();
        } else {
            // The last block is sorted by every worker at once, a stretch each.
            const size_t parts = std::min<size_t>(size_t(options_.threads), current_->count);
            for (size_t i = 0; i < parts; ++i)
                current_->spans.emplace_back(current_->count * i / parts,
                                             current_->count * (i + 1) / parts);
            current_->spansLeft = parts;
            current_->state = Block::sorting;
            for (size_t i = 0; i < parts; ++i)
                submit({Task::sort, current_, i});
        }
        current_ = nullptr;
    }
    if (!waitIdle()) {
        stopWorkers();
        return false;
    }
    stopWorkers();

    const size_t fanIn =
        std::clamp(size_t(options_.memoryBytes / 16) / leastRunBuffer, size_t(2), mostFanIn);
    if (!mergeRuns(fanIn)) return false;

    std::vector<Block*> inMemory;
    for (const auto& b : blocks_)
        if (b->state == Block::sorted) inMemory.push_back(b.get());
    std::sort(inMemory.begin(), inMemory.end(),
              [](const Block* a, const Block* b) { return a->order < b->order; });
    std::vector<MergeSource> sources;
    int64_t total = 0;
    const size_t buffer = runs_.empty()
                              ? 0
                              : std::clamp(size_t(options_.memoryBytes / 16) / runs_.size(),
                                           leastRunBuffer, mostRunBuffer);
    for (const Run& run : runs_) {
        sources.emplace_back(run.fd.get(), run.bytes, buffer);
        total += run.bytes;
    }
    for (Block* b : inMemory) {
        for (const auto& [from, to] : b->spans)
            sources.emplace_back(b->bytes(), b->entries() + from, b->entries() + to);
        total += int64_t(b->used);
    }
    ListSink sink(fd);
    int readError = 0;
    const auto stop = [this] { return checkCancel(); };
    const auto report = [&](int64_t done) {
        if (progress) progress(done, total);
    };
    const int64_t put = mergeInto(sources, sink, readError, stop, report);
    if (put < 0 || !sink.flush()) {
        if (cancelled_) return false;
        if (readError)
            fail("reading the scratch folder " + options_.scratchFolder +
                 " failed: " + errorText(readError));
        else
            fail(errorText(sink.error()));
        return false;
    }
    written_ = put;
    return true;
}

void removeStaleSortFolders(const std::string& folderPrefix) {
    namespace fs = std::filesystem;
    const fs::path prefix(folderPrefix);
    const fs::path parent = prefix.has_parent_path() ? prefix.parent_path() : fs::path(".");
    const std::string start = prefix.filename().string();
    DIR* dir = ::opendir(parent.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!name.starts_with(start)) continue;
        const std::string path = (parent / name).string();
        const FileDescriptor fd(
            ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened, named;
        if (!fd.isOpen() || ::fstat(fd.get(), &opened) != 0 || opened.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue; // a sort that still runs
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            ::rmdir(path.c_str()); // empty: its runs had no names
    }
    ::closedir(dir);
}
