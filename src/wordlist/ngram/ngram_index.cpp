// Opening the n-gram index and reading its directory and posting lists, hashes checked.
#include "wordlist/ngram/ngram_index.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/posix_file.h"
#include "fileio/regular_file.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/ngram/anagram_format.h"

using namespace ngram;

namespace {
constexpr std::string_view indexSuffix = ".ind";
constexpr const char* rebuildHint = " (rebuild it with: tarvolique-index build --ngrams --force)";

// Seconds and nanoseconds must both agree, so times less than a second apart are still told apart.
bool sameTime(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}
} // namespace

// "words.ind" gives "words.ngrams". A name without the suffix, or one that is nothing but ".ind",
// is kept whole and ".ngrams" is added to it.
std::string ngramIndexPathFor(const std::string& indexPath) {
    std::string base = indexPath;
    if (base.size() > indexSuffix.size() && base.ends_with(indexSuffix))
        base.resize(base.size() - indexSuffix.size());
    return base + ".ngrams";
}

// fd_ stays -1 until open() has passed its last check, so a refused index leaves nothing to close
// here.
NgramIndex::~NgramIndex() {
    if (fd_ >= 0) ::close(fd_);
}

// The result is false in every case, so a bool method can record the problem and fail in one
// statement. Only problem_ changes: the file stays open and the pages already kept stay usable.
bool NgramIndex::damaged(const std::string& what) {
    problem_ = path_ + ": damaged n-gram index (" + what + ")" + rebuildHint;
    return false;
}

// The checks build on one another: the header's identity and checksum, then whose index it is,
// then the layout, then the fences. Directory pages and posting lists are not read here. Their
// hashes hang on what is checked here: the header holds the hash of the fences, a fence that of
// its page, a directory entry that of its list.
NgramIndex::Opened NgramIndex::open(const std::string& path, const std::string& listPath,
                                    const std::string& indexPath, int64_t entryCount) {
    path_ = path;
    // Never a wait: a FIFO under the name is refused, not opened.
    std::string why;
    FileDescriptor file = openRegularFile(path, why);
    // A link that leads nowhere also gives ENOENT. It is reported as refused, so that only a name
    // with nothing under it counts as missing.
    if (!file.isOpen() && errno == ENOENT && danglingLinkProblem(path).empty())
        return Opened::missing;
    const auto refuse = [&](const std::string& why) {
        problem_ = path + ": " + why;
        return Opened::refused;
    };
    struct stat st {};
    if (!file.isOpen() && errno == 0) return refuse("not an n-gram index (not a regular file)");
    if (!file.isOpen()) return refuse("cannot read it: " + why);
    if (::fstat(file.get(), &st) != 0) return refuse("cannot read it: " + systemError());
    const int64_t fileBytes = int64_t(st.st_size);
    if (readFully(file.get(), reinterpret_cast<char*>(&header_), sizeof header_, 0) !=
            int64_t(sizeof header_) ||
        std::memcmp(header_.magic, magic, sizeof magic) != 0)
        return refuse(std::string("not an n-gram index") + rebuildHint);
    // Judged before the checksum: a file of another version may have a header of another shape,
    // and would otherwise be called damaged where it only needs a rebuild.
    if (header_.version != version)
        return refuse("an n-gram index of version " + std::to_string(header_.version) +
                      ", this program reads version " + std::to_string(version) + rebuildHint);
    if (header_.headerHash != hashBytes(&header_, offsetof(NgramHeader, headerHash))) {
        damaged("its header does not agree with its checksum");
        return Opened::refused;
    }

    // Whose it is: the list's modification time and owner, or without the list the line index's
    // (which carries the list's too), and the number of entries.
    struct stat list {
    }, index{};
    const bool haveList = ::stat(listPath.c_str(), &list) == 0;
    if (haveList ? indexStanding(list, st) != IndexStanding::listsOwn
                 : (::stat(indexPath.c_str(), &index) != 0 || !sameTime(index, st) ||
                    !ownedAsTrusted(st, index.st_uid)))
        return refuse("not built from the word list " + listPath + " beside it" +
                      (haveList ? standingDetail(list, st) : standingDetail(index, st)) +
                      rebuildHint);
    // The list's size can be compared only when the list is there; without it the entry count
    // alone has to agree.
    if (int64_t(header_.entryCount) != entryCount ||
        (haveList && int64_t(header_.listBytes) != int64_t(list.st_size)))
        return refuse("built from another list than the line index " + indexPath + rebuildHint);

    // The sections follow one another and end where the file ends.
    const uint64_t n = header_.entryCount, grams = header_.gramCount;
    // Rounded up, as the last page may be partly filled: 130 entries make (130 + 63) / 64 = 3
    // pages, no entries make none.
    const uint64_t pages = (grams + directoryPage - 1) / directoryPage;
    uint64_t counted = 0;
    for (uint64_t c : header_.lengthCounts)
        counted += c;
    // Each section has to start exactly where the one before it ends. With 130 grams and a header
    // of 376 bytes, the fences start at 376 + 130 * 32 = 4536 and the postings at 4536 + 3 * 16 =
    // 4584. The bound on `grams` comes before the products, which then cannot overflow 64 bits.
    // Every entry has one key length, so the length counts add up to the entry count.
    const bool laidOut =
        header_.headerBytes == sizeof(NgramHeader) && counted == n && grams < (uint64_t(1) << 32) &&
        header_.directoryOffset == sizeof(NgramHeader) &&
        header_.fenceOffset == header_.directoryOffset + grams * sizeof(NgramDirectoryEntry) &&
        header_.postingsOffset == header_.fenceOffset + pages * sizeof(NgramFence) &&
        header_.anagramOffset == header_.postingsOffset + header_.postingsBytes &&
        header_.anagramBytes >= sizeof(AnagramHeader) &&
        header_.fileBytes == header_.anagramOffset + header_.anagramBytes;
    if (!laidOut) {
        damaged("its sections do not fit together");
        return Opened::refused;
    }
    if (int64_t(header_.fileBytes) != fileBytes) {
        damaged(int64_t(header_.fileBytes) > fileBytes ? "cut short" : "longer than written");
        return Opened::refused;
    }
    fences_.resize(size_t(pages));
    const int64_t fenceBytes = int64_t(pages * sizeof(NgramFence));
    if (readFully(file.get(), reinterpret_cast<char*>(fences_.data()), size_t(fenceBytes),
                  int64_t(header_.fenceOffset)) != fenceBytes)
        return refuse("cannot read it: " + systemError());
    if (hashBytes(fences_.data(), size_t(fenceBytes)) != header_.sectionsHash) {
        damaged("its directory's fences do not agree with their checksum");
        return Opened::refused;
    }
    // pageOf() searches the fences by halving, which needs first codes that strictly increase.
    for (size_t i = 1; i < fences_.size(); ++i)
        if (fences_[i].firstCode <= fences_[i - 1].firstCode) {
            damaged("its directory is out of order");
            return Opened::refused;
        }
    // Hands the descriptor over to this object; `file` would otherwise close it on return.
    fd_ = file.release();
    return Opened::ok;
}

// The page whose range holds the code; fences_.size() when the code lies before the first.
size_t NgramIndex::pageOf(uint32_t code) const {
    // The first fence beyond the code is one past the page wanted. With pages starting at codes
    // 100, 200 and 300, both 200 and 250 stop at the third fence and give page 1; 99 stops at the
    // first and has no page.
    const auto after =
        std::upper_bound(fences_.begin(), fences_.end(), code,
                         [](uint32_t c, const NgramFence& f) { return c < f.firstCode; });
    return after == fences_.begin() ? fences_.size() : size_t(after - fences_.begin()) - 1;
}

// Reads directory pages [first, first + count) in one piece and checks each against its fence.
bool NgramIndex::readPages(size_t first, size_t count) {
    // The caller has sized pages_ and passes pages that exist. The last page may be short: of 130
    // entries, page 2 starts at entry 128 and holds 2.
    const int64_t firstEntry = int64_t(first) * directoryPage;
    const int64_t entries =
        std::min<int64_t>(int64_t(count) * directoryPage, int64_t(header_.gramCount) - firstEntry);
    std::vector<NgramDirectoryEntry> span(static_cast<size_t>(entries));
    const int64_t bytes = entries * int64_t(sizeof(NgramDirectoryEntry));
    if (readFully(fd_, reinterpret_cast<char*>(span.data()), size_t(bytes),
                  int64_t(header_.directoryOffset) +
                      firstEntry * int64_t(sizeof(NgramDirectoryEntry))) != bytes)
        return damaged("its directory cannot be read: " + systemError());
    for (size_t p = first; p < first + count; ++p) {
        const auto from = span.begin() + (int64_t(p - first) * directoryPage);
        const auto to = p + 1 == first + count ? span.end() : from + directoryPage;
        Page page(from, to);
        if (hashBytes(page.data(), page.size() * sizeof(NgramDirectoryEntry)) !=
                fences_[p].pageHash ||
            page[0].code != fences_[p].firstCode)
            return damaged("a page of its directory does not agree with its checksum");
        // find() searches a page by halving, so its codes must strictly increase. A page is kept
        // only after this, and find() does not check it again.
        for (size_t i = 1; i < page.size(); ++i)
            if (page[i].code <= page[i - 1].code) return damaged("its directory is out of order");
        pages_[p] = std::move(page);
    }
    return true;
}

bool NgramIndex::readPagesOf(const std::vector<uint32_t>& codes) {
    // Pages this close to one another are read together with those in between: one read of a
    // few more kilobytes costs less than another wait for the disk.
    constexpr size_t joinPages = 16;
    pages_.resize(fences_.size());
    std::vector<size_t> wanted;
    for (uint32_t code : codes)
        if (const size_t p = pageOf(code); p < fences_.size() && pages_[p].empty())
            wanted.push_back(p);
    // Sorted and without duplicates, each page lies at or behind the end of the last span, so the
    // unsigned difference below cannot wrap.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<std::pair<size_t, size_t>> spans; // first page, page count
    for (size_t p : wanted) {
        // Wanted pages 3, 10 and 40: page 10 is 6 past the end of span (3, 1), which grows to (3,
        // 8); page 40 is 29 past the end of that and starts a span of its own.
        if (!spans.empty() && p - (spans.back().first + spans.back().second) < joinPages)
            spans.back().second = p + 1 - spans.back().first;
        else
            spans.push_back({p, 1});
    }
    // All spans are announced before the first is read, so the system can fetch them together. A
    // single span is read at once anyway.
    if (spans.size() > 1)
        for (auto [first, count] : spans)
            ::posix_fadvise(fd_,
                            int64_t(header_.directoryOffset) +
                                int64_t(first * directoryPage * sizeof(NgramDirectoryEntry)),
                            int64_t(count * directoryPage * sizeof(NgramDirectoryEntry)),
                            POSIX_FADV_WILLNEED);
    for (auto [first, count] : spans)
        if (!readPages(first, count)) return false;
    return true;
}

// True with an empty `entry` means that no key holds the gram; false means damage. The entry is a
// copy, so it outlives changes to the kept pages.
bool NgramIndex::find(uint32_t code, std::optional<NgramDirectoryEntry>& entry) {
    entry.reset();
    const size_t page = pageOf(code);
    if (page == fences_.size()) return true;
    pages_.resize(fences_.size());
    if (pages_[page].empty() && !readPages(page, 1)) return false;
    const Page& entries = pages_[page];
    const auto at =
        std::lower_bound(entries.begin(), entries.end(), code,
                         [](const NgramDirectoryEntry& e, uint32_t c) { return e.code < c; });
    if (at == entries.end() || at->code != code) return true;
    const NgramDirectoryEntry& e = *at;
    const bool common = e.flags & commonFlag;
    // A stored gram occurs in at least one key and in no more than there are entries. Key lengths
    // always have a list, so a common flag on one is damage. The place of the list is checked only
    // for entries that have one.
    if (e.count == 0 || e.count > header_.entryCount || (common && isLengthCode(e.code)) ||
        (!common && (e.offset < header_.postingsOffset || e.bytes == 0 ||
                     e.offset + e.bytes > header_.fileBytes)))
        return damaged("a directory entry points outside its postings");
    entry = e;
    return true;
}

void NgramIndex::readAhead(const NgramDirectoryEntry& entry) const {
    if (!(entry.flags & commonFlag))
        ::posix_fadvise(fd_, int64_t(entry.offset), int64_t(entry.bytes), POSIX_FADV_WILLNEED);
}

// The descriptor is borrowed and must stay open as long as the cursor reads. The entry must be one
// with a stored list. value_ starts at -1 with no run left, so next() decodes the first token and
// the cursor stands on the first entry at once.
PostingCursor::PostingCursor(int fd, const NgramDirectoryEntry& entry, int64_t entryCount)
    : fd_(fd), entry_(entry), entryCount_(entryCount), fileAt_(int64_t(entry.offset)),
      fileEnd_(int64_t(entry.offset + entry.bytes)) {
    buffer_.resize(size_t(std::min<int64_t>(int64_t(64) << 10, int64_t(entry.bytes)) + 1));
    next();
}

bool PostingCursor::refill() {
    // Keeps the unread bytes (less than a token) and reads on behind them.
    const size_t left = size_ - used_;
    std::memmove(buffer_.data(), buffer_.data() + used_, left);
    used_ = 0;
    size_ = left;
    // Bounded by the room in the buffer and by the end of this list, so bytes of the next list
    // never get into the hash or the decoder.
    const size_t want =
        size_t(std::min<int64_t>(int64_t(buffer_.size() - left), fileEnd_ - fileAt_));
    if (want == 0) return left > 0;
    const int64_t got =
        readFully(fd_, reinterpret_cast<char*>(buffer_.data() + left), want, fileAt_);
    if (got != int64_t(want)) {
        damaged_ = true;
        return false;
    }
    // Only the new bytes: those moved to the front were hashed when they were read.
    hash_.update(buffer_.data() + left, want);
    fileAt_ += got;
    size_ += want;
    return true;
}

// value_ must be the last entry of the run before, since getToken() is given it along with the
// bytes. next() gets there by counting up; seek() and finish() add runLeft_ first.
void PostingCursor::decode() {
    // Refilled while fewer than maxTokenBytes are unread and the file holds more, so that a token
    // is not cut at the buffer's edge. Fewer are left only at the list's end.
    if (size_ - used_ < maxTokenBytes && fileAt_ < fileEnd_ && !refill()) {
        atEnd_ = true;
        return;
    }
    if (used_ == size_) {
        atEnd_ = true;
        return;
    }
    PostingToken token;
    const uint8_t* p = getToken(buffer_.data() + used_, buffer_.data() + size_, value_, token);
    // The run's last entry must exist: with 1000 entries, a run from 998 with 1 extra ends at 999
    // and passes, with 2 extra it is damage.
    if (!p || token.first + token.extra >= entryCount_) {
        damaged_ = atEnd_ = true;
        return;
    }
    used_ = size_t(p - buffer_.data());
    value_ = token.first;
    runLeft_ = token.extra;
    decoded_ += 1 + token.extra;
}

void PostingCursor::next() {
    if (atEnd_) return;
    if (runLeft_ > 0) {
        ++value_;
        --runLeft_;
        return;
    }
    decode();
}

// Moves forward only; a target at or before the current entry changes nothing. Whole runs are
// skipped without counting through them: in the run 10 to 15, target 13 sets value_ to 13 with 2
// left, while target 20 goes to 15 and decodes the next token.
void PostingCursor::seek(int64_t target) {
    while (!atEnd_ && value_ < target) {
        if (runLeft_ > 0 && value_ + runLeft_ >= target) {
            runLeft_ -= target - value_;
            value_ = target;
            return;
        }
        value_ += runLeft_;
        runLeft_ = 0;
        decode();
    }
}

// The hash covers the whole list, so even a cursor that stopped early must read the rest here.
// Entries handed out before are confirmed only when this returns true.
bool PostingCursor::finish() {
    while (!atEnd_) {
        value_ += runLeft_;
        runLeft_ = 0;
        decode();
    }
    // Every byte must have been read and used, the runs must add up to the directory's count, and
    // the low half of the hash must match.
    if (!damaged_ && (fileAt_ != fileEnd_ || used_ != size_ || decoded_ != int64_t(entry_.count) ||
                      uint32_t(hash_.digest()) != entry_.hash))
        damaged_ = true;
    return !damaged_;
}
