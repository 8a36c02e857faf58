// Lines of the word list read straight from its bytes, and the binary search over them.
#include "wordlist/list/list_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include "fileio/regular_file.h"
#include "wordlist/list/file_state.h"
#include "wordlist/list/jump_search.h"

namespace {

// One read of the cache: a page of rows, or a probe of the search, is one read.
constexpr int64_t cacheBlock = 16 << 10;
constexpr int64_t countBlock = 256 << 10;
// What counting the lines between a build's mark and a line reads at most: a build marks
// every megabyte, so only a line of megabytes in between makes it longer.
constexpr int64_t longestCount = int64_t(8) << 20;

} // namespace

ListLines ListLines::open(const std::string& path, std::string& why) {
    ListLines list;
    FileDescriptor fd = openRegularFile(path, why);
    if (!fd.isOpen()) return list;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        why = systemError();
        return list;
    }
    list.fd_ = std::move(fd);
    list.path_ = path;
    list.opened_ = st;
    list.size_ = int64_t(st.st_size);
    list.cache_.resize(size_t(cacheBlock));
    // A lookup reads a block here and there: the kernel's read-ahead would only lengthen each
    // read.
    ::posix_fadvise(list.fd_.get(), 0, 0, POSIX_FADV_RANDOM);
    return list;
}

bool ListLines::changed() const {
    if (changed_ || !fd_.isOpen()) return changed_;
    struct stat now, named;
    changed_ = ::fstat(fd_.get(), &now) != 0 || !sameFileState(opened_, now) ||
               ::stat(path_.c_str(), &named) != 0 || !sameFileState(opened_, named);
    if (changed_) cacheStart_ = cacheEnd_ = 0; // what it holds may be gone from the list
    return changed_;
}

int64_t ListLines::readBytes(char* data, int64_t size, int64_t offset) const {
    if (!missing_) return readFully(fd_.get(), data, size_t(size), offset);
    int64_t got = 0;
    while (got < size) {
        iovec part{data + got, size_t(size - got)};
        const ssize_t n = ::preadv2(fd_.get(), &part, 1, offset + got, RWF_NOWAIT);
        if (n == 0) break;
        if (n > 0) {
            got += n;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return got > 0 ? got : -1;
        pending_ = true;
        missing_(fd_.get(), offset, size);
        return -2;
    }
    return got;
}

bool ListLines::load(int64_t offset, bool backward) const {
    if (offset >= cacheStart_ && offset < cacheEnd_) return true;
    if (offset < 0 || offset >= size_) return false;
    int64_t start = offset - offset % cacheBlock;
    if (backward) {
        const int64_t end = std::min(size_, start + cacheBlock);
        start = std::max<int64_t>(0, end - cacheBlock);
    }
    const int64_t wanted = std::min(cacheBlock, size_ - start);
    const int64_t got = readBytes(cache_.data(), wanted, start);
    if (got == -2) return false; // on its way: the cache keeps what it held
    cacheStart_ = start;
    cacheEnd_ = start + std::max<int64_t>(got, 0);
    // A list cut short since it was opened ends where the reading ends.
    if (got < wanted) size_ = cacheEnd_;
    return offset < cacheEnd_;
}

int64_t ListLines::lfFrom(int64_t from) const {
    for (int64_t at = std::max<int64_t>(from, 0); at < size_;) {
        if (at - from > longestLineRead) {
            overlong_ = true;
            break;
        }
        if (!load(at, false)) break;
        const char* base = cache_.data() + (at - cacheStart_);
        if (const void* lf = std::memchr(base, '\n', size_t(cacheEnd_ - at)))
            return at + (static_cast<const char*>(lf) - base);
        at = cacheEnd_;
    }
    return size_;
}

int64_t ListLines::lfBefore(int64_t before) const {
    for (int64_t at = std::min(before, size_) - 1; at >= 0;) {
        if (before - at > longestLineRead) {
            overlong_ = true;
            return -1;
        }
        if (!load(at, true)) return -1;
        const char* base = cache_.data();
        if (const void* lf = ::memrchr(base, '\n', size_t(at - cacheStart_ + 1)))
            return cacheStart_ + (static_cast<const char*>(lf) - base);
        at = cacheStart_ - 1;
    }
    return -1;
}

Entry ListLines::entryAt(int64_t start) const {
    Entry entry{};
    const int64_t lf = lfFrom(start);
    int64_t length = lf - start;
    // The CR before the LF (or at the end of a last line without one) is the terminator's.
    if (length > 0 && load(lf - 1, true) && cache_[size_t(lf - 1 - cacheStart_)] == '\r') --length;
    char line[recordLength];
    const int64_t kept = std::min(length, recordLength);
    int64_t copied = 0;
    while (copied < kept && load(start + copied, false)) {
        const int64_t n = std::min(kept - copied, cacheEnd_ - (start + copied));
        std::memcpy(line + copied, cache_.data() + (start + copied - cacheStart_), size_t(n));
        copied += n;
    }
    formRecord(std::string_view(line, size_t(copied)), entry.bytes);
    return entry;
}

int64_t ListLines::nextLine(int64_t start) const {
    return std::min(size_, lfFrom(start) + 1);
}

int64_t ListLines::previousLine(int64_t start) const {
    // The LF at start - 1 ends the line before; the one before that ends the line before it.
    return lfBefore(start - 1) + 1;
}

int64_t ListLines::lineStartFrom(int64_t offset) const {
    if (offset <= 0) return 0;
    return std::min(size_, lfFrom(offset - 1) + 1);
}

int64_t ListLines::lastLine() const {
    if (size_ == 0) return 0;
    // A last LF ends the last line; without one the last line runs to the end.
    const bool endsInLf = load(size_ - 1, true) && cache_[size_t(size_ - 1 - cacheStart_)] == '\n';
    return lfBefore(endsInLf ? size_ - 1 : size_) + 1;
}

std::optional<int64_t> ListLines::step(int64_t start, int64_t lines) const {
    int64_t at = start;
    for (; lines > 0; --lines) {
        at = nextLine(at);
        if (at >= size_) return std::nullopt;
    }
    for (; lines < 0; ++lines) {
        if (at == 0) return std::nullopt;
        at = previousLine(at);
    }
    return at;
}

int64_t ListLines::stepBackUpTo(int64_t start, int64_t lines, int64_t& stepped) const {
    stepped = 0;
    int64_t at = start;
    while (stepped < lines && at > 0) {
        at = previousLine(at);
        ++stepped;
    }
    return at;
}

int64_t ListLines::linesBetween(int64_t from, int64_t to) const {
    // Every line that starts in [from, to) ends with an LF before `to`, which starts a line.
    if (to - from > longestCount) return -1;
    std::vector<char> block(size_t(std::min(countBlock, std::max<int64_t>(to - from, 1))));
    int64_t lines = 0;
    for (int64_t at = from; at < to;) {
        const int64_t got =
            readBytes(block.data(), std::min<int64_t>(to - at, int64_t(block.size())), at);
        if (got == -2) return -1; // not counted yet
        if (got <= 0) break;
        lines += std::count(block.data(), block.data() + got, '\n');
        at += got;
    }
    return lines;
}

std::vector<Entry> ListLines::page(int64_t start, int64_t rows) const {
    std::vector<Entry> entries;
    for (int64_t at = start; int64_t(entries.size()) < rows && at < size_;) {
        const Entry entry = entryAt(at);
        if (pending_) break; // the rest when its bytes have come
        entries.push_back(entry);
        at = nextLine(at);
        if (pending_) break;
    }
    return entries;
}

// Each probe is one read, made in turn: a disk that takes some 150 requests a second spends
// them on the probes alone, and the builds behind hold their reads meanwhile (read_arbiter.h),
// so asking for the blocks of later probes ahead would only spend the disk's requests on blocks
// the search never looks at.
int64_t listJumpSearch(const ListLines& list, std::string_view lookupText) {
    const std::string text = searchTextFor(lookupText);
    auto keyAt = [&](int64_t start) { return entryKey(list.entryAt(start)); };
    // Lines starting before lo have keys below the text, lines from hi on do not; no line
    // starts in [probeHi, hi), so a probe there would only find hi again.
    int64_t lo = 0, hi = list.size(), probeHi = hi;
    while (lo < probeHi) {
        const int64_t mid = lo + (probeHi - lo) / 2;
        const int64_t line = list.lineStartFrom(mid);
        if (line >= probeHi) {
            probeHi = mid;
        } else if (compareKeys(keyAt(line), text) < 0) {
            lo = list.nextLine(line);
        } else {
            hi = probeHi = line;
        }
    }
    // hi is the first line whose key is not below the text, or the end.
    if (hi < list.size() && keyAt(hi) == text) return hi;
    if (hi == 0) return 0;
    if (hi >= list.size()) {
        // Every key is below the text: the search over entries ends on the second-to-last.
        const int64_t last = list.lastLine();
        return last == 0 ? 0 : list.previousLine(last);
    }
    return list.previousLine(hi);
}
