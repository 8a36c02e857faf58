// Browsing the word list's own lines while its index builds must show exactly what the index
// shows: the same landing entry, and the same page after any keys. Random sorted lists are built
// into their index and browsed both ways side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "browse/view/browse_keys.h"
#include "browse/view/browse_state.h"
#include "console/console.h"
#include "fileio/posix_file.h"
#include "wordlist/indexing/entry_offsets.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/jump_search.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/list_lines.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

std::string keyOfLine(const std::string& line) {
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    Entry entry;
    formRecord(bare, entry.bytes);
    return entryKey(entry);
}

// Lines sorted by key, as a list must be; equal keys keep their order.
void sortByKey(std::vector<std::string>& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return compareKeys(keyOfLine(a), keyOfLine(b)) < 0;
    });
}

// The list's bytes: every line ended by LF (CR LF where the line carries its CR), the last one
// without an ending when `lastUnended`.
std::string joined(const std::vector<std::string>& lines, bool lastUnended) {
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        bytes += lines[i];
        if (i + 1 < lines.size() || !lastUnended) bytes += '\n';
    }
    return bytes;
}

// A word of the kinds a list holds: ASCII in both cases, UTF-8, a blank, a prefix of another.
std::string randomWord(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "a", "b", "c", "A", "B", "ab", "\xc3\xa9", "\xc3\x89", "z", "_", " ", "-", "Z"};
    std::string word;
    const int length = std::uniform_int_distribution(0, 6)(random);
    for (int i = 0; i < length; ++i)
        word += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    return word;
}

std::string randomLine(std::mt19937& random) {
    static const char* const codes[] = {"AHD", "WEB", "XYZ"};
    std::string line = codes[random() % 3];
    line.append(11, ' ');
    line += randomWord(random);
    switch (random() % 12) {
    case 0: // long: past the word field, past a record, now and then far past
        line.append(std::uniform_int_distribution(1, random() % 4 == 0 ? 300 : 40)(random), 'x');
        break;
    case 1:
        line = randomWord(random); // a short line, no layout at all
        break;
    case 2:
        line.clear(); // an empty line
        break;
    }
    if (random() % 4 == 0) line += '\r'; // CR LF
    return line;
}

struct Built {
    ListLines list;
    LineIndex index;
};

// Writes the list, builds its index and opens both.
Built buildBoth(const std::string& bytes) {
    writeFile(wordlistName, bytes);
    std::remove(lineIndexName);
    const IndexBuildResult built = buildLineIndex(wordlistName, lineIndexName);
    EXPECT_TRUE(built.ok) << built.error;
    std::string why;
    Built both{ListLines::open(wordlistName, why), openLineIndex(lineIndexName)};
    EXPECT_TRUE(both.list.isOpen()) << why;
    EXPECT_EQ(both.index.entryCount, built.records);
    return both;
}

EntryNumber entryNumberOf(const ListLines& list, int64_t line) {
    return list.linesBetween(0, line) + 1;
}

::testing::AssertionResult samePage(const BrowseState& overIndex, const BrowseState& overList) {
    if (overIndex.cursorRow != overList.cursorRow)
        return ::testing::AssertionFailure()
               << "cursor row " << overList.cursorRow << " over the list, " << overIndex.cursorRow
               << " over the index";
    const EntryNumber top = entryNumberOf(*overList.list, overList.topLine);
    if (top != overIndex.topEntry)
        return ::testing::AssertionFailure()
               << "top entry " << top << " over the list, " << overIndex.topEntry;
    const std::vector<Entry> page = overList.list->page(overList.topLine, pageRows);
    const int64_t rows = std::min(pageRows, overIndex.entryCount);
    if (int64_t(page.size()) != rows)
        return ::testing::AssertionFailure() << page.size() << " rows over the list, " << rows;
    for (int64_t i = 0; i < rows; ++i) {
        const Entry record = fetchEntry(overIndex.index, overIndex.topEntry + i);
        if (std::memcmp(record.bytes, page[size_t(i)].bytes, sizeof record.bytes) != 0)
            return ::testing::AssertionFailure()
                   << "row " << i + 1 << ": \"" << std::string(page[size_t(i)].bytes, 47)
                   << "\" over the list, \"" << std::string(record.bytes, 47) << "\"";
    }
    return ::testing::AssertionSuccess();
}

TEST(ListLines, EveryPageOverTheListIsThePageOverItsIndex) {
    WordlistTestDir dir;
    std::mt19937 random(27);
    const int navigation[] = {console::scan::Up,   console::scan::Down, console::scan::PgUp,
                              console::scan::PgDn, console::scan::Home, console::scan::End,
                              console::scan::F3};
    for (int round = 0; round < 100; ++round) {
        // Short lists (around a page) most of the time: the ends are where the rules differ.
        const int count = round % 10 == 0 ? 1 : std::uniform_int_distribution(1, 130)(random);
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back(randomLine(random));
        // Duplicates: a line repeated, and its key again in another case.
        if (count > 3) {
            for (int i = 0; i < 3; ++i)
                lines.push_back(lines[random() % lines.size()]);
        }
        sortByKey(lines);
        const bool lastUnended = random() % 3 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(lines.size()) +
                     " lines" + (lastUnended ? ", the last without LF" : ""));
        Built both = buildBoth(joined(lines, lastUnended));
        ASSERT_EQ(both.index.entryCount, int64_t(lines.size()));

        for (int lookup = 0; lookup < 12; ++lookup) {
            std::string text;
            switch (lookup % 4) {
            case 0: // a key of the list, sometimes typed in capitals
                text = keyOfLine(lines[random() % lines.size()]);
                if (random() % 2) std::transform(text.begin(), text.end(), text.begin(), ::toupper);
                break;
            case 1:
                text = randomWord(random);
                break;
            case 2: // past the last key, or before the first
                text = random() % 2 ? std::string("\xff\xff") : std::string();
                break;
            case 3: // a key with a byte more: between two keys
                text = keyOfLine(lines[random() % lines.size()]) + "b";
                break;
            }
            SCOPED_TRACE("text \"" + text + "\"");
            const EntryNumber landing = jumpSearchSilent(both.index, both.index.entryCount, text);
            const int64_t line = listJumpSearch(both.list, text);
            ASSERT_FALSE(both.list.overlong());
            ASSERT_EQ(entryNumberOf(both.list, line), landing);

            BrowseState overIndex;
            overIndex.index = both.index;
            overIndex.entryCount = both.index.entryCount;
            openAt(overIndex, landing);
            BrowseState overList;
            overList.list = &both.list;
            openListAt(overList, line);
            ASSERT_TRUE(samePage(overIndex, overList)) << "as opened";
            for (int k = 0; k < 40; ++k) {
                const int key = navigation[random() % std::size(navigation)];
                applyNavigationKey(overIndex, key);
                applyNavigationKey(overList, key);
                ASSERT_TRUE(samePage(overIndex, overList))
                    << "after key " << k << " (" << key << ")";
            }
        }
        closeLineIndex(both.index);
    }
}

// The marks a build leaves give every line its entry number, whichever block it fell in.
TEST(ListLines, TheBuildsMarksCountTheLinesBeforeThem) {
    WordlistTestDir dir;
    std::mt19937 random(5);
    std::string bytes;
    while (bytes.size() < (size_t(5) << 20)) {
        // Lines of a few bytes, some of hundreds of kilobytes that blocks end inside of.
        const size_t length = random() % 200 == 0 ? 300'000 : random() % 60;
        bytes += "AHD" + std::string(length, 'w') + (random() % 3 ? "\n" : "\r\n");
    }
    bytes += "AHD last"; // no LF
    writeFile(wordlistName, bytes);
    EntryOffsets offsets;
    const IndexBuildResult built =
        buildLineIndex(wordlistName, lineIndexName, {}, nullptr, &offsets);
    ASSERT_TRUE(built.ok);
    std::string why;
    const ListLines list = ListLines::open(wordlistName, why);
    std::vector<int64_t> marked;
    for (int64_t offset = 0; offset < list.size(); offset += 4096) {
        const auto mark = offsets.markFor(offset);
        ASSERT_TRUE(mark) << "at " << offset;
        ASSERT_LE(mark->offset, offset);
        if (!marked.empty() && marked.back() == mark->offset) continue;
        marked.push_back(mark->offset);
        EXPECT_EQ(list.lineStartFrom(mark->offset), mark->offset) << "a mark at a line start";
        EXPECT_EQ(list.linesBetween(0, mark->offset), mark->entriesBefore);
    }
    EXPECT_GE(marked.size(), 5u);
    const auto last = offsets.markFor(list.size());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->offset, list.size());
    EXPECT_EQ(last->entriesBefore, built.records) << "the last mark counts them all";
    EXPECT_FALSE(offsets.markFor(list.size() + 1)) << "nothing past the end is counted";
}

TEST(ListLines, EdgeCases) {
    struct Case {
        const char* name;
        std::string list;
        std::string text;
        EntryNumber landing; // as the jump search over the index lands
    };
    const std::string h = "AHD           ";
    const auto many = [&](const char* word, int n) {
        std::string lines;
        for (int i = 0; i < n; ++i)
            lines += h + word + "\n";
        return lines;
    };
    const Case cases[] = {
        {"equal keys: the first of them", many("aaa", 39) + many("hello", 2) + h + "help\n",
         "hello", 40},
        {"capitals find the lower-case key", h + "abc\n" + h + "Hello\n" + h + "zed\n", "HELLO", 2},
        {"between two keys: the smaller one", h + "abc\n" + h + "abd\n" + h + "zed\n", "abcd", 1},
        {"before every key: the first", h + "b\n" + h + "c\n", "a", 1},
        {"past every key: the second-to-last", h + "a\n" + h + "b\n" + h + "c\n", "zzz", 2},
        {"one line, equal", h + "a\n", "a", 1},
        {"one line, past it", h + "a", "zzz", 1},
        {"empty text: the blank lines first", "\n\n" + h + "a\n", "", 1},
        {"CR LF lines and a last line ending in CR", h + "a\r\n" + h + "b\r\n" + h + "c\r", "c", 3},
        {"a text with a trailing space equals no key", h + "a\n" + h + "b\n" + h + "c\n", "b ", 2},
        {"a word past 31 bytes is cut to its field", h + std::string(40, 'q') + "\n" + h + "r\n",
         std::string(31, 'q'), 1},
        {"46- and 50-byte lines",
         h + std::string(32, 'k') + "\n" + h + std::string(36, 'm') + "\n" + h + "n\n", "n", 3},
        {"UTF-8 sorts after ASCII", h + "zz\n" + h + "\xc3\xa9t\n", "\xc3\xa9t", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        Built both = buildBoth(c.list);
        EXPECT_EQ(jumpSearchSilent(both.index, both.index.entryCount, c.text), c.landing);
        const int64_t line = listJumpSearch(both.list, c.text);
        EXPECT_EQ(entryNumberOf(both.list, line), c.landing);
        const Entry overList = both.list.entryAt(line),
                    overIndex = fetchEntry(both.index, c.landing);
        EXPECT_EQ(std::string(overList.bytes, 47), std::string(overIndex.bytes, 47));
        closeLineIndex(both.index);
    }
}

TEST(ListLines, AnEmptyListHasNoLines) {
    WordlistTestDir dir;
    writeFile(wordlistName, "");
    std::string why;
    const ListLines list = ListLines::open(wordlistName, why);
    ASSERT_TRUE(list.isOpen());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.page(0, pageRows).empty());
    EXPECT_FALSE(list.step(0, 1));
}

// A line of megabytes is not read through: the search that meets it says so, and the browser
// then waits for the index.
TEST(ListLines, ALineOfMegabytesIsNotReadThrough) {
    WordlistTestDir dir;
    const std::string h = "AHD           ";
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += h + "a" + std::to_string(100000 + i) + "\n";
    bytes += h + "b" + std::string(size_t(3) << 20, 'x') + "\n" + h + "c\n";
    writeFile(wordlistName, bytes);
    std::string why;
    const ListLines list = ListLines::open(wordlistName, why);
    listJumpSearch(list, "bz");
    EXPECT_TRUE(list.overlong());
    list.clearOverlong();
    // Lines before it are read as ever.
    EXPECT_EQ(list.linesBetween(0, listJumpSearch(list, "a100500")), 500);
}

// Drops the file's clean pages from memory; false where the system keeps them (a file system in
// memory), and the test has nothing to show there.
bool evicted(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    char byte;
    iovec one{&byte, 1};
    const bool gone = ::preadv2(fd, &one, 1, 0, RWF_NOWAIT) < 0 && errno == EAGAIN;
    ::close(fd);
    return gone;
}

// A list told to read only what is in memory hands every block it lacks over and marks itself
// pending, its page cut where the bytes in memory end; once they are read in, the page is whole.
TEST(ListLines, ReadsOnlyWhatIsInMemoryWhenAsked) {
    WordlistTestDir dir;
    std::string bytes;
    for (int i = 0; i < 4000; ++i)
        bytes += "AHD           w" + std::to_string(100000 + i) + "\n";
    writeFile(wordlistName, bytes);
    std::string why;
    const ListLines blocking = ListLines::open(wordlistName, why);
    // A page that starts a few lines before the second block of the cache and runs into it.
    const int64_t start = blocking.lineStartFrom((16 << 10) - 100);
    const std::vector<Entry> whole = blocking.page(start, pageRows);
    ASSERT_EQ(int64_t(whole.size()), pageRows);
    if (!evicted(wordlistName)) GTEST_SKIP() << "the file system keeps the list in memory";

    ListLines list = ListLines::open(wordlistName, why);
    std::vector<std::pair<int64_t, int64_t>> missing;
    list.readOnlyWhatIsInMemory([&](int fd, int64_t at, int64_t n) {
        missing.emplace_back(at, n);
        std::vector<char> inMemory(static_cast<size_t>(n)); // as the foreground reader does
        EXPECT_EQ(readFully(fd, inMemory.data(), inMemory.size(), at), n);
    });
    {
        // The first block is in memory again (read without the system's read-ahead), the second
        // not.
        const FileDescriptor fd(::open(wordlistName, O_RDONLY | O_CLOEXEC));
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_RANDOM);
        std::vector<char> first(16 << 10);
        ASSERT_EQ(readFully(fd.get(), first.data(), first.size(), 0), int64_t(first.size()));
        char byte;
        iovec one{&byte, 1};
        if (::preadv2(fd.get(), &one, 1, 16 << 10, RWF_NOWAIT) == 1)
            GTEST_SKIP() << "the system read the second block in with the first";
    }
    const std::vector<Entry> cut = list.page(start, pageRows);
    if (!list.pending() && missing.empty())
        GTEST_SKIP() << "the system brought the second block in before the page was read";
    EXPECT_TRUE(list.pending());
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].first, 16 << 10);
    ASSERT_GT(cut.size(), 0u);
    ASSERT_LT(cut.size(), whole.size());
    for (size_t i = 0; i < cut.size(); ++i)
        EXPECT_EQ(entryKey(cut[i]), entryKey(whole[i]));

    list.clearPending();
    const std::vector<Entry> page = list.page(start, pageRows);
    EXPECT_FALSE(list.pending());
    ASSERT_EQ(page.size(), whole.size());
    for (size_t i = 0; i < page.size(); ++i)
        EXPECT_EQ(entryKey(page[i]), entryKey(whole[i]));
    EXPECT_EQ(missing.size(), 1u);
}

} // namespace
