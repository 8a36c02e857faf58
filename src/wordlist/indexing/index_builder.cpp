// The build pass: the list read in blocks, cut into records, written to a temporary file, renamed.
#include "wordlist/indexing/index_builder.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <signal.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "fileio/link_target.h"
#include "fileio/posix_file.h"
#include "fileio/regular_file.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/block_writer.h"
#include "wordlist/indexing/entry_offsets.h"
#include "wordlist/indexing/read_arbiter.h"
#include "wordlist/list/file_state.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/record_cutter.h"
#include "wordlist/list/records.h"

namespace {

constexpr std::string_view partialMarker = ".partial-";
// How often the progress callback hears from the build.
constexpr int64_t progressStepBytes = int64_t(16) << 20;

IndexBuildResult failure(std::string why, std::string reason) {
    IndexBuildResult result;
    result.error = std::move(why);
    result.reason = std::move(reason);
    return result;
}

} // namespace

std::string partialIndexName(const std::string& indexPath) {
    return indexPath + std::string(partialMarker) + std::to_string(::getpid());
}

namespace {

// Whether `fd` is still the file at `path` (no one removed or replaced it meanwhile).
bool stillAt(int fd, const std::string& path) {
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens the temporary file at `path` and tries its lock: the descriptor, holding the lock, when
// no build holds it; closed when a build does or it is no regular file (`held` says which).
FileDescriptor lockIfUnheld(const std::string& path, bool& held) {
    held = false;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        held = errno == EWOULDBLOCK; // a running build's
        return {};
    }
    return fd;
}

// Whether `tail`, what follows the marker, is one of a build's: its process number, perhaps
// with a further number after a dash when that name was taken.
bool partialTail(std::string_view tail) {
    const size_t dash = tail.find('-');
    const std::string_view pid = tail.substr(0, dash);
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(pid) && (dash == std::string_view::npos || digits(tail.substr(dash + 1)));
}

// Calls `visit` with the path of every temporary file of indexPath's builds, of any process.
template <class Visit> void forEachPartialOf(const std::string& indexPath, Visit visit) {
    namespace fs = std::filesystem;
    const fs::path index(indexPath);
    const std::string prefix = index.filename().string() + std::string(partialMarker);
    const fs::path dir = index.has_parent_path() ? index.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!partialTail(std::string_view(name).substr(prefix.size()))) continue;
        visit(it->path().string());
    }
}

// Names tried for one temporary file before the build gives up: the first is the process's own,
// the others carry a random number, so that no one can take them all ahead.
constexpr int namesTried = 64;

std::string partialNameFor(const std::string& indexPath, int attempt) {
    std::string name = partialIndexName(indexPath);
    if (attempt == 0) return name;
    static thread_local std::mt19937 numbers{std::random_device{}()};
    return name + "-" + std::to_string(numbers() % 1000000000u);
}

} // namespace

void removeStalePartialIndexes(const std::string& indexPath) {
    forEachPartialOf(indexPath, [](const std::string& path) {
        bool held = false;
        const FileDescriptor fd = lockIfUnheld(path, held);
        // Held now, it can be removed unless the name went to another file meanwhile.
        if (fd.isOpen() && stillAt(fd.get(), path)) ::unlink(path.c_str());
    });
}

// The file is made new (O_EXCL: nothing planted at the name is opened, nor a link followed) and
// locked at once. A cleaner of another program may take it for a leftover in the moment between
// the two (it finds the lock free) and remove it: then another is made.
int createLockedPartial(const std::string& indexPath, std::string& made) {
    int racesLost = 0;
    for (int attempt = 0; attempt < namesTried;) {
        made = partialNameFor(indexPath, attempt);
        FileDescriptor fd(
            ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isOpen()) {
            if (errno != EEXIST) return -1;
            ++attempt; // taken: passed over
            continue;
        }
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && stillAt(fd.get(), made))
            return fd.release();
        // A cleaner holds it or has removed it; it removes what it holds.
        if (++racesLost == 100) {
            errno = EBUSY;
            return -1;
        }
        ::usleep(1000);
    }
    errno = EEXIST;
    return -1;
}

int givePublishedMode(int fd) {
    // The umask is read, not set and put back: other threads may be creating files meanwhile.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value);
                break;
            }
        std::fclose(status);
    }
    return ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
}

bool partialIndexBeingWritten(const std::string& indexPath) {
    bool any = false;
    forEachPartialOf(indexPath, [&](const std::string& path) {
        bool held = false;
        lockIfUnheld(path, held);
        any = any || held;
    });
    return any;
}

namespace {

struct ListedPartial {
    uint64_t number;
    std::string indexPath, partialPath;
    dev_t device;
    ino_t inode;
};

struct ListedPartials {
    std::mutex mutex;
    std::vector<ListedPartial> listed;
    uint64_t next = 0;
};

ListedPartials& listedPartials() {
    static ListedPartials partials;
    return partials;
}

} // namespace

OwnPartialName::OwnPartialName(std::string indexPath, std::string partialPath, int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    ListedPartials& all = listedPartials();
    std::lock_guard lock(all.mutex);
    number_ = all.next++;
    all.listed.push_back(
        {number_, std::move(indexPath), std::move(partialPath), st.st_dev, st.st_ino});
}

OwnPartialName::~OwnPartialName() {
    ListedPartials& all = listedPartials();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.listed, [&](const ListedPartial& p) { return p.number == number_; });
}

void removeOwnPartialNames(const std::string& indexPath) {
    ListedPartials& all = listedPartials();
    std::lock_guard lock(all.mutex);
    for (const ListedPartial& p : all.listed) {
        struct stat named;
        if (p.indexPath == indexPath && ::lstat(p.partialPath.c_str(), &named) == 0 &&
            named.st_dev == p.device && named.st_ino == p.inode)
            ::unlink(p.partialPath.c_str());
    }
}

void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// Cuts the list into lines and the lines into records, block by block. Only the first bytes of
// a line reach its record, so a line that spans blocks keeps just those and its length: memory
// stays the same however long the lines or the list.
class RecordWriter {
  public:
    RecordWriter(int indexFd, ReadArbiter* turns) : blocks_(indexFd, outCapacity, slack, turns) {}

    // Takes the next block of the list; `slack` readable bytes must follow it.
    void take(const char* data, size_t size) {
        const char* const end = data + size;
        if (carried_ > 0) {
            const char* lf = static_cast<const char*>(std::memchr(data, '\n', size));
            if (!lf) {
                carry(data, size);
                return;
            }
            carry(data, size_t(lf - data));
            finishCarried();
            data = lf + 1;
        }
        data = takeLines(data, end);
        if (ok_ && data < end) carry(data, size_t(end - data)); // goes on in the next block
    }
    // The end of the list: a last line without LF is a line too.
    bool finish() {
        if (carried_ > 0) finishCarried();
        return flush() && blocks_.finish();
    }
    int64_t records() const { return records_; }
    // The first line out of key order so far.
    const KeyOrderBreak& outOfOrder() const { return outOfOrder_; }
    // Bytes taken of the line not finished yet.
    int64_t carried() const { return int64_t(carried_); }
    bool ok() const { return ok_; }
    // The errno of the write that failed.
    int error() { return blocks_.error(); }

    static constexpr size_t slack = 64;

  private:
    // A whole number of records, about a megabyte.
    static constexpr size_t outCapacity = size_t(recordLength) * 22310;

    // Every line that ends in [data, end), straight into the output buffer: the line ends of 64
    // bytes at a time come as one bit mask. Returns the start of the unfinished last line.
    const char* takeLines(const char* data, const char* const end) {
        using namespace record_cutter;
        char* out = blocks_.block();
        size_t used = used_;
        int64_t records = records_;
        // Held in locals: the records' stores could otherwise be the members' for the compiler.
        const char* previous = previous_;
        bool checking = !outOfOrder_.found();
        const char* lineStart = data;
        for (const char* chunk = data; chunk < end; chunk += chunkBytes) {
            uint64_t ends = lineEndsIn(chunk);
            if (size_t(end - chunk) < chunkBytes) ends &= (uint64_t(1) << (end - chunk)) - 1;
            while (ends) {
                const char* lf = chunk + std::countr_zero(ends);
                ends &= ends - 1;
                size_t length = size_t(lf - lineStart);
                if (length > 0 && lf[-1] == '\r') --length;
                if (used + size_t(recordLength) > outCapacity) {
                    used_ = used;
                    previous_ = previous;
                    if (!flush()) return end;
                    out = blocks_.block();
                    used = 0;
                    previous = previous_;
                }
                char* const record = out + used;
                cutRecord(lineStart, length, record);
                if (checking) {
                    if (previous && compareRecordKeys(record, previous) < 0) {
                        noteOutOfOrder(record, previous, records + 1);
                        checking = false;
                    }
                    previous = record;
                }
                used += size_t(recordLength);
                ++records;
                lineStart = lf + 1;
            }
        }
        used_ = used;
        records_ = records;
        previous_ = previous;
        return lineStart;
    }
    void carry(const char* data, size_t size) {
        if (size == 0) return;
        if (carried_ < record_cutter::windowBytes)
            std::memcpy(head_ + carried_, data,
                        std::min(record_cutter::windowBytes - carried_, size));
        carried_ += size;
        lastCarried_ = data[size - 1];
    }
    void finishCarried() {
        const size_t length = carried_ - (lastCarried_ == '\r' ? 1 : 0);
        carried_ = 0;
        emit(head_, length);
    }
    void emit(const char* line, size_t length) {
        if (used_ + size_t(recordLength) > outCapacity && !flush()) return;
        record_cutter::cutRecord(line, length, blocks_.block() + used_);
        holdToOrder(blocks_.block() + used_, records_ + 1);
        used_ += size_t(recordLength);
        ++records_;
    }
    // Holds record `number`, just cut, to the one before it, until one is out of order: the
    // record is still in the cache, so this costs a few compares a line.
    void holdToOrder(const char* record, int64_t number) {
        if (previous_ && !outOfOrder_.found() && compareRecordKeys(record, previous_) < 0)
            noteOutOfOrder(record, previous_, number);
        previous_ = record;
    }
    void noteOutOfOrder(const char* record, const char* previous, int64_t number) {
        outOfOrder_.line = number;
        outOfOrder_.keyBefore = keyOf(previous);
        outOfOrder_.key = keyOf(record);
    }
    static std::string keyOf(const char* record) {
        Entry entry;
        std::memcpy(entry.bytes, record, sizeof entry.bytes);
        return entryKey(entry);
    }
    // Hands the filled block to the writer thread and goes on in the other one; the last record
    // stays here, for the order of the next.
    bool flush() {
        if (used_ > 0) {
            std::memcpy(last_, blocks_.block() + used_ - size_t(recordLength),
                        size_t(recordLength));
            previous_ = last_;
        }
        if (ok_) ok_ = blocks_.submit(used_);
        used_ = 0;
        return ok_;
    }

    BlockWriter blocks_;
    size_t used_ = 0;
    int64_t records_ = 0;
    bool ok_ = true;
    char head_[record_cutter::windowBytes + slack] = {}; // first bytes of a carried line
    size_t carried_ = 0; // length so far of a line begun in an earlier block
    char lastCarried_ = 0;
    const char* previous_ = nullptr; // the record cut last, for the key order
    char last_[recordLength]{};      // ... kept when its block went to the writer
    KeyOrderBreak outOfOrder_;
};

constexpr size_t readBlockSize = size_t(1) << 20;

// This build's temporary file, created and locked beside the index. It is removed on every way
// out (a failure, a cancel, an exception) unless it became the index; the lock is held until
// then, on a descriptor of its own so that the writing one can be closed and its result seen.
class PartialIndex {
  public:
    explicit PartialIndex(std::string indexPath) : path_(partialIndexName(indexPath)) {}
    ~PartialIndex() {
        if (!lock_.isOpen() || kept_) return;
        // A stopped build's file may hold gigabytes, and freeing them takes seconds: its name
        // goes now, its blocks in the background.
        ::unlink(path_.c_str());
        if (write_.isOpen()) {
            lock_.close();
            releaseInBackground(write_.release());
        } else {
            releaseInBackground(lock_.release());
        }
    }
    PartialIndex(const PartialIndex&) = delete;
    PartialIndex& operator=(const PartialIndex&) = delete;

    // False with errno when it cannot be made; path() is then the name it was tried under.
    bool create(const std::string& indexPath) {
        FileDescriptor fd(createLockedPartial(indexPath, path_));
        if (!fd.isOpen()) return false;
        FileDescriptor lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!lock.isOpen()) {
            ::unlink(path_.c_str());
            return false;
        }
        write_ = std::move(fd);
        lock_ = std::move(lock);
        return true;
    }
    int fd() const { return write_.get(); }
    const std::string& path() const { return path_; }
    // Closes the written file; false with errno when the system reports a late write error.
    bool close() { return write_.close(); }
    // Gives the file the index's name; false with errno.
    bool keepAs(const std::string& indexPath) {
        kept_ = ::rename(path_.c_str(), indexPath.c_str()) == 0;
        return kept_;
    }

  private:
    std::string path_;
    FileDescriptor write_, lock_;
    bool kept_ = false;
};

// The text of a system error number.
std::string errorText(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

IndexBuildResult listChangedFailure() {
    IndexBuildResult result = failure(listChangedWhileBuilt, listChangedWhileBuilt);
    result.listChanged = true;
    return result;
}

IndexBuildResult build(const std::string& wordlistPath, const std::string& linkedPath,
                       const std::string& indexPath, const struct stat* targetAtStart,
                       const IndexBuildProgress& progress, const std::atomic<bool>* cancel,
                       EntryOffsets* offsets, ReadArbiter* turns, PartialIndex& partial) {
    const auto listFailure = [&](std::string reason) {
        IndexBuildResult result = failure(wordlistPath + ": " + reason, reason);
        result.listUnusable = true;
        return result;
    };
    std::string why;
    FileDescriptor list = openRegularFile(wordlistPath, why);
    if (!list.isOpen()) return listFailure(why);
    struct stat st;
    if (::fstat(list.get(), &st) != 0) return listFailure(systemError());
    const int64_t total = int64_t(st.st_size);
    if (total <= 0) return listFailure("the word list is empty");
    // Behind someone's reads the build reads its blocks and nothing more: the system's read-ahead
    // of a stream (megabytes queued at a time) would stand before the reads that are waited for.
    ::posix_fadvise(list.get(), 0, 0, turns ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);

    removeStalePartialIndexes(indexPath);
    if (!partial.create(indexPath)) {
        std::string reason = systemError();
        // A link at the index's name that leads into a folder that is not there.
        if (const std::string dangling = danglingLinkProblem(linkedPath); !dangling.empty())
            return failure(linkedPath + ": " + dangling, dangling);
        return failure("cannot create " + partial.path() + ": " + reason, reason);
    }
    const OwnPartialName listed(linkedPath, partial.path(), partial.fd());
    const auto indexFailure = [&](const std::string& doing, int error) {
        const std::string reason = errorText(error);
        return failure(doing + " " + partial.path() + " failed: " + reason, reason);
    };

    int64_t records = 0, consumed = 0;
    KeyOrderBreak outOfOrder;
    {
        RecordWriter writer(partial.fd(), turns);
        auto block = std::make_unique_for_overwrite<char[]>(readBlockSize + RecordWriter::slack);
        int64_t nextReport = 0;
        if (offsets) offsets->mark(0, 0);
        for (;;) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                IndexBuildResult result = failure("cancelled", "cancelled");
                result.cancelled = true;
                return result;
            }
            if (turns) turns->awaitTurn(cancel);
            const int64_t got = readFully(list.get(), block.get(), readBlockSize, consumed);
            if (got < 0) return listFailure("reading failed: " + systemError());
            // A list cut short, grown or written to meanwhile is told at once, not after the
            // rest of a long read: a look at the open file each block costs nothing beside it.
            struct stat now;
            if (::fstat(list.get(), &now) != 0) return listFailure(systemError());
            if (!sameFileState(st, now) || consumed + got > total || (got == 0 && consumed < total))
                return listChangedFailure();
            if (got == 0) break;
            std::memset(block.get() + got, 0,
                        RecordWriter::slack); // read past the data, never used
            writer.take(block.get(), size_t(got));
            if (!writer.ok()) break; // a write failed: the rest of the list would go nowhere
            consumed += got;
            if (offsets) offsets->mark(writer.records(), consumed - writer.carried());
            if (progress && consumed >= nextReport) {
                // The whole length is reported only once the index is in place.
                progress(std::min(consumed, total - 1), total);
                nextReport = consumed + progressStepBytes;
            }
        }
        if (!writer.finish()) return indexFailure("writing", writer.error());
        records = writer.records();
        outOfOrder = writer.outOfOrder();
        if (offsets) offsets->mark(records, consumed);
    }
    // Before the index takes its name: the list under its name is still the file that was read,
    // as it was, read to its end, and the file holds one record for every line read.
    struct stat named, written;
    if (::stat(wordlistPath.c_str(), &named) != 0 || !sameFileState(st, named) || consumed != total)
        return listChangedFailure();
    if (::fstat(partial.fd(), &written) != 0) return indexFailure("writing", errno);
    if (int64_t(written.st_size) != records * recordLength) return indexFailure("writing", EIO);
    list.close();
    // The index carries the list's modification time as it was when the build began: a list
    // changed during the build no longer matches it and is built again next time.
    if (const int error = markIndexAsLists(partial.fd(), st))
        return indexFailure("setting the time of", error);
    if (const int error = givePublishedMode(partial.fd()))
        return indexFailure("setting the mode of", error);
    if (!partial.close()) return indexFailure("writing", errno);
    // Only a file the build may replace is renamed over: nothing, the user's own regular file, or
    // the file that stood there when the build began (a link planted meanwhile is not one).
    if (const std::string refused = replaceProblem(indexPath, targetAtStart); !refused.empty())
        return failure(refused, refused);
    if (!partial.keepAs(indexPath)) {
        const std::string reason = systemError();
        return failure("cannot rename " + partial.path() + " to " + indexPath + ": " + reason,
                       reason);
    }
    if (progress) progress(total, total);
    IndexBuildResult result;
    result.ok = true;
    result.records = records;
    result.outOfOrder = std::move(outOfOrder);
    return result;
}

} // namespace

IndexBuildResult buildLineIndex(const std::string& wordlistPath, const std::string& linkedPath,
                                const IndexBuildProgress& progress, const std::atomic<bool>* cancel,
                                EntryOffsets* offsets, ReadArbiter* turns) {
    // A link at the index's name stays: the index is written where it points, on the disk the
    // user chose, and renamed into place there. Only a link of the user's is followed so.
    std::string refused;
    const std::string indexPath = linkTarget(linkedPath, &refused);
    if (indexPath.empty()) return failure(linkedPath + ": " + refused, refused);
    struct stat atStart;
    const bool targetThere = ::lstat(indexPath.c_str(), &atStart) == 0;
    removeStalePartialIndexes(linkedPath);
    PartialIndex partial(indexPath);
    // Memory or a thread that cannot be had (ulimit -v) fails the build like any other error;
    // the partial file goes with `partial`.
    try {
        return build(wordlistPath, linkedPath, indexPath, targetThere ? &atStart : nullptr,
                     progress, cancel, offsets, turns, partial);
    } catch (const std::system_error& e) {
        // Only starting the writer thread throws it.
        const std::string reason = "cannot start a thread: " + e.code().message();
        return failure(partial.path() + ": " + reason, reason);
    } catch (const std::bad_alloc&) {
        const std::string reason = std::strerror(ENOMEM);
        return failure("cannot build " + indexPath + ": " + reason, reason);
    }
}
