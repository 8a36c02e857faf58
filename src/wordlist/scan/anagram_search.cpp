// Finding the words of a rack: the sets of letters a matching word may have, looked up in the
// anagram section, or every record read.
#include "wordlist/scan/anagram_search.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unordered_set>

#include "fileio/posix_file.h"
#include "fileio/regular_file.h"
#include "wordlist/indexing/block_reader.h"
#include "wordlist/list/record_key.h"
#include "wordlist/list/record_reader.h"
#include "wordlist/ngram/anagram_index.h"
#include "wordlist/ngram/ngram_index.h"

using anagram::Letter;
using anagram::Rack;

namespace {

constexpr int64_t recordsPerBlock = 22310; // about a megabyte a read

// How many sets of letters the rack asks to look up, at the most (saturating).
double lookupsFor(const Rack& rack, size_t alphabet) {
    double subsets = 1;
    if (rack.within)
        for (size_t i = 0; i < rack.letters.size();) {
            size_t j = i;
            while (j < rack.letters.size() && rack.letters[j] == rack.letters[i])
                ++j;
            subsets *= double(j - i + 1);
            i = j;
        }
    // Multisets of k letters of the alphabet: C(alphabet + k - 1, k).
    double completions = 0, ofSize = 1;
    for (int k = 0; k <= rack.blanks; ++k) {
        if (k > 0) ofSize = ofSize * double(alphabet + size_t(k) - 1) / double(k);
        if (rack.within || k == rack.blanks) completions += ofSize;
    }
    return subsets * completions;
}

// The hashes of every set of letters a word of the rack may have: some of the rack's letters
// (with `within`; else all of them) and, for the blanks, letters of the alphabet.
std::vector<uint64_t> lookupsOf(const Rack& rack, const std::vector<Letter>& alphabet) {
    std::vector<std::pair<Letter, int>> distinct; // letter, times in the rack
    for (Letter l : rack.letters)
        if (!distinct.empty() && distinct.back().first == l)
            ++distinct.back().second;
        else
            distinct.push_back({l, 1});
    std::unordered_set<uint64_t> hashes;
    std::vector<Letter> chosen;
    const auto file = [&] {
        if (chosen.empty() || chosen.size() > size_t(anagram::maxLetters)) return;
        hashes.insert(anagram::lettersHash(chosen.data(), int(chosen.size())));
    };
    // Blanks: `left` more letters from alphabet[from] on (nondecreasing, so each set once).
    const auto blanks = [&](auto&& self, int left, size_t from) -> void {
        if (rack.within || left == 0) file();
        if (left == 0) return;
        for (size_t a = from; a < alphabet.size(); ++a) {
            chosen.push_back(alphabet[a]);
            self(self, left - 1, a);
            chosen.pop_back();
        }
    };
    const auto letters = [&](auto&& self, size_t d) -> void {
        if (d == distinct.size()) return blanks(blanks, rack.blanks, 0);
        const auto [letter, times] = distinct[d];
        const int least = rack.within ? 0 : times;
        for (int k = 0; k < least; ++k)
            chosen.push_back(letter);
        for (int k = least;; ++k) {
            self(self, d + 1);
            if (k == times) break;
            chosen.push_back(letter);
        }
        chosen.resize(chosen.size() - size_t(times));
    };
    letters(letters, 0);
    return {hashes.begin(), hashes.end()};
}

// Whether the record's key answers the rack; its letters' number in `count`.
bool recordAnswers(const Rack& rack, const char* record, int& count) {
    uint8_t key[32];
    const RecordKey k = foldRecordKey(record, key);
    // A key of ASCII bytes has as many letters as bytes: most are told apart by that alone.
    if (k.ascii &&
        (k.length == 0 || k.length > rack.most() || (!rack.within && k.length != rack.most())))
        return false;
    Letter letters[anagram::maxLetters];
    count = anagram::sortedLetters(key, k.length, k.ascii, letters);
    return anagram::answers(rack, letters, count);
}

// The key of a record, for telling where a word's entries end.
struct FoldedKey {
    uint8_t bytes[32];
    int length;
    bool operator==(const FoldedKey& o) const {
        return length == o.length && std::memcmp(bytes, o.bytes, size_t(length)) == 0;
    }
};
FoldedKey keyOf(const char* record) {
    FoldedKey key;
    key.length = foldRecordKey(record, key.bytes).length;
    return key;
}

// The candidates (0-based first entries) read from the line index: those that answer the
// rack, with all their entries. False when a read failed.
bool matchCandidates(int fd, int64_t entryCount, const Rack& rack,
                     const std::vector<int64_t>& candidates, const std::atomic<bool>& cancelled,
                     std::vector<AnagramWord>& words) {
    if (candidates.size() > 1)
        for (int64_t c : candidates)
            ::posix_fadvise(fd, c * recordLength, recordLength, POSIX_FADV_WILLNEED);
    constexpr int64_t window = 64;
    std::vector<char> records(size_t(window * recordLength));
    for (int64_t c : candidates) {
        if (cancelled.load(std::memory_order_relaxed)) return true;
        if (!readRecords(fd, c + 1, 1, records.data())) return false;
        int letters = 0;
        if (!recordAnswers(rack, records.data(), letters)) continue;
        const FoldedKey key = keyOf(records.data());
        AnagramWord word{c + 1, 1, letters, {}};
        // Its other entries follow it.
        for (bool more = true; more && word.first + word.entries <= entryCount;) {
            const EntryNumber from = word.first + word.entries;
            const int64_t count = std::min(window, entryCount - from + 1);
            if (!readRecords(fd, from, count, records.data())) return false;
            for (int64_t i = 0; i < count && more; ++i) {
                more = keyOf(records.data() + i * recordLength) == key;
                word.entries += more;
            }
        }
        words.push_back(word);
    }
    return true;
}

// Records taken in list order: the words that answer the rack, each with its entries (and, when
// told, their records).
class RecordsInOrder {
  public:
    RecordsInOrder(const Rack& rack, std::vector<AnagramWord>& words, bool keepRecords)
        : rack_(rack), words_(words), keepRecords_(keepRecords) {}
    void take(const char* record, EntryNumber n) {
        // The same word field as the entry before is the same key (most often the same word of
        // another corpus): nothing to fold.
        if (!first_ && std::memcmp(field_, record + wordStart, wordLength) == 0)
            return goOn(record);
        first_ = false;
        std::memcpy(field_, record + wordStart, wordLength);
        const FoldedKey next = keyOf(record);
        if (next == key_) return goOn(record);
        key_ = next;
        int letters = 0;
        answering_ = recordAnswers(rack_, record, letters);
        if (!answering_) return;
        words_.push_back({n, 1, letters, {}});
        if (keepRecords_) words_.back().records.assign(record, size_t(recordLength));
    }

  private:
    void goOn(const char* record) {
        if (!answering_) return;
        ++words_.back().entries;
        if (keepRecords_) words_.back().records.append(record, size_t(recordLength));
    }
    const Rack& rack_;
    std::vector<AnagramWord>& words_;
    const bool keepRecords_;
    char field_[wordLength] = {};
    FoldedKey key_{{}, -1};
    bool answering_ = false, first_ = true;
};

// Every record read in order: the words that answer the rack. False when a read failed.
bool readAll(int fd, int64_t entryCount, const Rack& rack, const std::atomic<bool>& cancelled,
             const std::function<void(double)>& progress, std::vector<AnagramWord>& words,
             int& error) {
    BlockReader reader(fd, recordLength, entryCount,
                       std::max<int64_t>(1, std::min(recordsPerBlock, entryCount)));
    RecordsInOrder records(rack, words, false);
    for (BlockReader::Block block; reader.next(block);) {
        if (cancelled.load(std::memory_order_relaxed)) return true;
        for (int64_t i = 0; i < block.count; ++i)
            records.take(block.data + i * recordLength, block.first + i + 1);
        if (progress) progress(double(block.first + block.count) / double(entryCount));
    }
    error = reader.error();
    return error == 0;
}

} // namespace

namespace {

// The answer as a failure with `error`, no word of it kept.
AnagramAnswer failed(AnagramAnswer& answer, int error) {
    answer.failed = true;
    answer.failure = error;
    answer.words.clear();
    return answer;
}

} // namespace

AnagramAnswer findAnagrams(const std::string& indexPath, int64_t entryCount, const Rack& rack,
                           const std::atomic<bool>& cancelled,
                           const std::function<void(double)>& progress,
                           const AnagramSearchOptions& options) {
    AnagramAnswer answer;
    const auto fail = [&](int error) { return failed(answer, error); };
    try {
        std::string why;
        const FileDescriptor fd = openRegularFile(indexPath, why);
        if (!fd.isOpen()) return fail(errno);
        if (options.useIndex) {
            constexpr std::string_view suffix = ".ind";
            const std::string listPath = indexPath.ends_with(suffix)
                                             ? indexPath.substr(0, indexPath.size() - suffix.size())
                                             : std::string();
            NgramIndex index;
            const NgramIndex::Opened opened =
                index.open(ngramIndexPathFor(indexPath), listPath, indexPath, entryCount);
            answer.noIndex = opened == NgramIndex::Opened::missing;
            if (opened == NgramIndex::Opened::refused) answer.indexProblem = index.problem();
            AnagramIndex anagrams;
            if (opened == NgramIndex::Opened::ok) {
                std::vector<int64_t> candidates;
                if (!anagrams.open(index)) {
                    answer.indexProblem = index.problem();
                } else if (lookupsFor(rack, anagrams.alphabet().size()) <=
                           double(options.mostLookups)) {
                    if (!anagrams.candidates(lookupsOf(rack, anagrams.alphabet()), candidates)) {
                        answer.indexProblem = index.problem();
                    } else {
                        if (!matchCandidates(fd.get(), entryCount, rack, candidates, cancelled,
                                             answer.words))
                            return fail(errno != 0 ? errno : EIO);
                        answer.fromIndex = true;
                        answer.cancelled = cancelled.load();
                        if (progress) progress(1.0);
                        return answer;
                    }
                }
            }
        }
        int error = 0;
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (!readAll(fd.get(), entryCount, rack, cancelled, progress, answer.words, error))
            return fail(error);
        answer.cancelled = cancelled.load();
        return answer;
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
}

AnagramAnswer findAnagramsInList(const std::string& listPath, const Rack& rack,
                                 const std::atomic<bool>& cancelled,
                                 const std::function<void(double)>& progress) {
    AnagramAnswer answer;
    answer.noIndex = true;
    const auto fail = [&](int error) { return failed(answer, error); };
    try {
        std::string why;
        const FileDescriptor list = openRegularFile(listPath, why);
        struct stat st {};
        if (!list.isOpen() || ::fstat(list.get(), &st) != 0) return fail(errno);
        ::posix_fadvise(list.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        const int64_t size = int64_t(st.st_size);
        constexpr size_t blockBytes = size_t(1) << 20;
        std::vector<char> buffer(blockBytes + size_t(recordLength));
        RecordsInOrder records(rack, answer.words, true);
        char record[recordLength];
        // A line's first bytes, as far as a record takes them, carried from one block to the next.
        std::string line;
        bool cut = false; // the line is longer than a record takes: the rest is skipped
        EntryNumber n = 0;
        const auto endLine = [&] {
            std::string_view text(line);
            if (!cut && text.ends_with('\r')) text.remove_suffix(1);
            formRecord(text, record);
            records.take(record, ++n);
            line.clear();
            cut = false;
        };
        for (int64_t at = 0; at < size;) {
            if (cancelled.load(std::memory_order_relaxed)) break;
            const int64_t got =
                readFully(list.get(), buffer.data(),
                          size_t(std::min<int64_t>(int64_t(blockBytes), size - at)), at);
            if (got <= 0) return fail(got < 0 ? errno : EIO);
            for (const char *p = buffer.data(), *end = p + got; p < end;) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
                const char* stop = lf ? lf : end;
                const size_t room = size_t(recordLength + 1) - std::min(line.size(), size_t(48));
                const size_t take = std::min(size_t(stop - p), room);
                line.append(p, take);
                cut = cut || take < size_t(stop - p);
                if (!lf) break;
                endLine();
                p = lf + 1;
            }
            at += got;
            if (progress) progress(double(at) / double(std::max<int64_t>(size, 1)));
        }
        if (!line.empty() || cut) endLine(); // a last line without its LF
        answer.cancelled = cancelled.load();
        return answer;
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
}
