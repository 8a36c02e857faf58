#include "wordlist/index_builder.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "fileio/posix_file.h"
#include "wordlist/background_removal.h"
#include "wordlist/block_writer.h"
#include "wordlist/index_freshness.h"
#include "wordlist/record_cutter.h"
#include "wordlist/records.h"

namespace {

constexpr std::string_view partialMarker = ".partial-";
// How often the progress callback hears from the build.
constexpr int64_t progressStepBytes = int64_t(16) << 20;

IndexBuildResult failure(std::string why) {
    IndexBuildResult result;
    result.error = std::move(why);
    return result;
}

} // namespace

std::string partialIndexName(const std::string& indexPath) {
    return indexPath + std::string(partialMarker) + std::to_string(::getpid());
}

void removeStalePartialIndexes(const std::string& indexPath) {
    namespace fs = std::filesystem;
    const fs::path index(indexPath);
    const std::string prefix = index.filename().string() + std::string(partialMarker);
    const fs::path dir = index.has_parent_path() ? index.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string_view digits = std::string_view(name).substr(prefix.size());
        pid_t pid = 0;
        auto [rest, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (err != std::errc() || rest != digits.data() + digits.size() || pid <= 0) continue;
        // Another build that is still running keeps its file.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
    }
}

namespace {

// Cuts the list into lines and the lines into records, block by block. Only the first bytes of
// a line reach its record, so a line that spans blocks keeps just those and its length: memory
// stays the same however long the lines or the list.
class RecordWriter {
  public:
    explicit RecordWriter(int indexFd) : blocks_(indexFd, outCapacity, slack) {}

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
    bool ok() const { return ok_; }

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
                    if (!flush()) return end;
                    out = blocks_.block();
                    used = 0;
                }
                cutRecord(lineStart, length, out + used);
                used += size_t(recordLength);
                ++records;
                lineStart = lf + 1;
            }
        }
        used_ = used;
        records_ = records;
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
        used_ += size_t(recordLength);
        ++records_;
    }
    // Hands the filled block to the writer thread and goes on in the other one.
    bool flush() {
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
};

constexpr size_t readBlockSize = size_t(1) << 20;

} // namespace

IndexBuildResult buildLineIndex(const std::string& wordlistPath, const std::string& indexPath,
                                const IndexBuildProgress& progress,
                                const std::atomic<bool>* cancel) {
    const auto listFailure = [](std::string why) {
        IndexBuildResult result = failure(std::move(why));
        result.listUnusable = true;
        return result;
    };
    FileDescriptor list(::open(wordlistPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!list.isOpen()) return listFailure("cannot open " + wordlistPath + ": " + systemError());
    struct stat st;
    if (::fstat(list.get(), &st) != 0)
        return listFailure("cannot read " + wordlistPath + ": " + systemError());
    if (S_ISDIR(st.st_mode)) return listFailure(wordlistPath + " is a directory");
    const int64_t total = int64_t(st.st_size);
    if (total <= 0) return listFailure(wordlistPath + " is empty");
    ::posix_fadvise(list.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    removeStalePartialIndexes(indexPath);
    const std::string partial = partialIndexName(indexPath);
    FileDescriptor index(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!index.isOpen()) return failure("cannot create " + partial + ": " + systemError());

    std::string why;
    bool cancelled = false, readFailed = false;
    int64_t records = 0;
    {
        RecordWriter writer(index.get());
        auto block = std::make_unique_for_overwrite<char[]>(readBlockSize + RecordWriter::slack);
        int64_t consumed = 0, nextReport = 0;
        for (;;) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                cancelled = true;
                break;
            }
            const int64_t got = readFully(list.get(), block.get(), readBlockSize, consumed);
            if (got < 0) {
                why = "reading " + wordlistPath + " failed: " + systemError();
                readFailed = true;
            }
            if (got <= 0) break;
            std::memset(block.get() + got, 0,
                        RecordWriter::slack); // read past the data, never used
            writer.take(block.get(), size_t(got));
            if (!writer.ok()) break; // a write failed: the rest of the list would go nowhere
            consumed += got;
            if (progress && consumed >= nextReport) {
                progress(std::min(consumed, total), total);
                nextReport = consumed + progressStepBytes;
            }
        }
        const bool written = writer.finish();
        records = writer.records();
        if (why.empty() && !written) why = "writing " + partial + " failed: " + systemError();
    }
    list.close();
    // The index carries the list's modification time as it was when the build began: a list
    // changed during the build no longer matches it and is built again next time.
    if (why.empty() && !cancelled) {
        if (const int error = markIndexAsLists(index.get(), st))
            why = "cannot set the time of " + partial + ": " + std::strerror(error);
    }
    // A cancelled build's file may hold gigabytes, and freeing them takes seconds: its name goes
    // now, its blocks in the background.
    if (cancelled) {
        ::unlink(partial.c_str());
        releaseInBackground(index.release());
    }
    const bool closed = index.close();
    if (why.empty() && !cancelled && !closed)
        why = "writing " + partial + " failed: " + systemError();
    if (why.empty() && !cancelled && ::rename(partial.c_str(), indexPath.c_str()) != 0)
        why = "cannot rename " + partial + " to " + indexPath + ": " + systemError();
    if (cancelled || !why.empty()) {
        ::unlink(partial.c_str());
        IndexBuildResult result = failure(cancelled ? "cancelled" : why);
        result.cancelled = cancelled;
        result.listUnusable = readFailed;
        return result;
    }
    if (progress) progress(total, total);
    IndexBuildResult result;
    result.ok = true;
    result.records = records;
    return result;
}
