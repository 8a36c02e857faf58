// The word list, its line index of 47-byte records, entries and keys, and the console file
// operations beneath them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browse/view/index_preparation.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

std::string spaces(size_t n) {
    return std::string(n, ' ');
}
std::string record(const std::string& line) {
    return line + spaces(45 - line.size()) + "\r\n";
}

// A sorted list of `count` lines in the real layout.
std::string sortedList(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        list.append("AHD").append(11, ' ').append("w").append(std::to_string(100000 + i));
        list += '\n';
    }
    return list;
}

Entry entryOf(const std::string& bytes) {
    Entry entry{};
    std::memcpy(entry.bytes, bytes.data(), std::min(bytes.size(), size_t(recordLength)));
    return entry;
}

struct BuildCase {
    const char* name;
    std::string list;
    std::string index;
};

TEST(LineIndex, BuildsOneRecordPerLine) {
    const std::string line45 = "AHD" + spaces(11) + std::string(31, 'x');
    const std::string line46 = line45 + "y";
    const std::string line50 = line45 + "yzzzz";
    const BuildCase cases[] = {
        {"CR LF and LF", "abc\r\ndef\n", record("abc") + record("def")},
        {"last line without LF", "abc\ndef", record("abc") + record("def")},
        {"empty line in the middle", "abc\n\ndef\n", record("abc") + record("") + record("def")},
        {"45 bytes: CR LF, no padding", line45 + "\n", line45 + "\r\n"},
        {"46 bytes: CR only", line46 + "\n", line46 + "\r"},
        {"50 bytes: the first 47", line50 + "\r\n", line50.substr(0, 47)},
        {"a 3 MB line: the first 47", line50 + std::string(3'000'000, 'z') + "\r\nabc",
         line50.substr(0, 47) + record("abc")},
        {"any byte, NUL and high bytes", std::string("a\0\xff\x80z\n", 6),
         record(std::string("a\0\xff\x80z", 5))},
        {"only the CR before the LF goes", "a\rb\r\r\n", record("a\rb\r")},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        writeFile(wordlistName, c.list);
        const int64_t count = prepareLineIndex();
        const std::string index = readFile(lineIndexName);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(count, int64_t(c.index.size()) / recordLength);
        EXPECT_TRUE(dir.platform.tones.empty());
        // Nothing but the two files is left behind.
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName}));
    }
}

TEST(LineIndex, BuildsEveryLineWhereverTheReadBlocksEnd) {
    // The build reads the list in big blocks. A leading line of 0 to 47 bytes shifts the same
    // 1.2 MB of short lines under the block ends, so that every block end walks over 48
    // consecutive bytes of them: into a line, between a CR and its LF, just after an LF.
    std::mt19937 random(7);
    std::vector<std::string> body;
    std::string bodyText;
    while (bodyText.size() < 1'200'000) {
        std::string line(random() % 52, ' ');
        for (char& c : line)
            c = char(random() % 8 == 0 ? '\r' : 'a' + random() % 26);
        if (!line.empty() && line.back() == '\r') line.back() = 'x'; // a CR of its own is cut
        bodyText += line + (random() % 2 ? "\r\n" : "\n");
        body.push_back(std::move(line));
    }
    std::string bodyRecords;
    char record[47];
    for (const std::string& line : body) {
        formRecord(line, record);
        bodyRecords.append(record, 47);
    }
    WordlistTestDir dir;
    for (size_t shift = 0; shift < 48; ++shift) {
        const std::string lead(shift, 'p');
        formRecord(lead, record);
        writeFile(wordlistName, lead + "\n" + bodyText);
        fs::remove(lineIndexName);
        ASSERT_EQ(prepareLineIndex(), int64_t(body.size() + 1)) << "shift " << shift;
        ASSERT_TRUE(readFile(lineIndexName) == std::string(record, 47) + bodyRecords)
            << "shift " << shift;
    }
}

TEST(LineIndex, ReadsLinesLongerThanTheBuffers) {
    // A 10 MB line without LF, between two short ones: each line whole, nothing lost.
    WordlistTestDir dir;
    const std::string huge(10'000'000, 'q');
    writeFile("list", "first\r\n" + huge + "\n\nlast");
    console::File file = console::openBinary("list");
    ASSERT_GT(file, 0);
    std::vector<std::string> lines;
    std::string line;
    while (!console::atEnd(file)) {
        ASSERT_TRUE(console::readLine(file, line));
        lines.push_back(line);
    }
    EXPECT_FALSE(console::readLine(file, line));
    EXPECT_FALSE(console::fileFailed(file));
    EXPECT_TRUE(console::closeFile(file));
    EXPECT_EQ(lines, (std::vector<std::string>{"first", huge, "", "last"}));
}

TEST(LineIndex, DerivesKeyTextAndCode) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string key, text, code;
    };
    const std::string hello = record("AHD" + spaces(11) + "Hello");
    const std::string high = record("OED" + spaces(11) +
                                    "\xc4"
                                    "Ab-Z\x80\t");
    const std::string line46 = "WKE" + spaces(11) + std::string(31, 'K') + "x";
    const std::string line50 = "BNC" + spaces(11) + std::string(31, 'm') + "nopqr";
    const Case cases[] = {
        {"letters lowered, padding dropped", hello, "hello", hello.substr(0, 45), "AHD"},
        {"only A-Z change, a tab stays", high,
         "\xc4"
         "ab-z\x80\t",
         high.substr(0, 45), "OED"},
        {"46-byte line: text up to the CR", line46 + "\r", std::string(31, 'k'), line46, "WKE"},
        {"no CR: the first 45 bytes", line50.substr(0, 47), std::string(31, 'm'),
         line50.substr(0, 45), "BNC"},
        {"blank word field: empty key", record("AHD"), "", record("AHD").substr(0, 45), "AHD"},
        {"beyond the end: zeros", std::string(47, '\0'), std::string(31, '\0'),
         std::string(45, '\0'), std::string(3, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entry entry = entryOf(c.bytes);
        EXPECT_EQ(entryKey(entry), c.key);
        EXPECT_EQ(entryText(entry), c.text);
        EXPECT_EQ(corpusCode(entry), c.code);
    }
}

TEST(LineIndex, ExistingIndexCountsItsWholeRecords) {
    WordlistTestDir dir;
    std::string index;
    for (int i = 1; i <= 100; ++i)
        index += record("AHD" + spaces(11) + "w" + std::to_string(i));
    for (const auto& [extra, name] : {std::pair{std::string(), "100 records"},
                                      std::pair{std::string(20, 'p'), "a partial 101st"}}) {
        SCOPED_TRACE(name);
        writeFile(lineIndexName, index + extra);
        EXPECT_EQ(prepareLineIndex(), 100);
    }
    // The index is used as it is: no word list is opened or created, no tone.
    EXPECT_FALSE(fs::exists(wordlistName));
    EXPECT_TRUE(dir.platform.tones.empty());

    LineIndex opened = openLineIndex(lineIndexName);
    ASSERT_TRUE(opened.isOpen());
    EXPECT_EQ(entryKey(fetchEntry(opened, 1)), "w1");
    EXPECT_EQ(entryKey(fetchEntry(opened, 100)), "w100");
    // The partial record: its 20 bytes, then zeros.
    const Entry partial = fetchEntry(opened, 101);
    EXPECT_EQ(std::string(partial.bytes, 47), std::string(20, 'p') + std::string(27, '\0'));
    for (EntryNumber n : {EntryNumber(0), EntryNumber(-5), EntryNumber(102), fullRevisionLines,
                          EntryNumber(INT64_MAX)})
        EXPECT_EQ(std::string(fetchEntry(opened, n).bytes, 47), std::string(47, '\0')) << n;
    closeLineIndex(opened);
}

TEST(LineIndex, WithoutAUsableWordListPlaysTheErrorCueAndBuildsNothing) {
    struct Case {
        const char* name;
        void (*arrange)();
        bool emptyListAfter; // an empty word list file is left behind
    };
    const Case cases[] = {
        {"both files missing", [] {}, true},
        {"empty word list", [] { writeFile(wordlistName, ""); }, true},
        {"a directory named like the word list", [] { fs::create_directory(wordlistName); }, false},
        {"a directory named like the index",
         [] {
             writeFile(wordlistName, "abc\n");
             fs::create_directory(lineIndexName);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        const std::vector<double> cue = dir.cueFrequencies(errorCue);
        ASSERT_FALSE(cue.empty());
        c.arrange();
        EXPECT_EQ(prepareLineIndex(), 0);
        EXPECT_EQ(playedFrequencies(dir.platform), cue);
        EXPECT_FALSE(fs::is_regular_file(lineIndexName));
        EXPECT_FALSE(openLineIndex(lineIndexName).isOpen());
        if (c.emptyListAfter) {
            EXPECT_TRUE(fs::is_regular_file(wordlistName));
            EXPECT_EQ(fs::file_size(wordlistName), 0u);
        }
        for (const std::string& name : dir.listing())
            EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
    }
}

// Runs the build in a child process whose files may not grow past `limit` bytes, and returns
// its wait status. With SIGXFSZ ignored a write past the limit fails; otherwise the system kills
// the child in the middle of the build. The child exits 0 when prepareLineIndex behaved:
// count 0, error cue, no index, no temporary file.
int buildUnderFileSizeLimit(WordlistTestDir& dir, rlim_t limit, bool ignoreSignal) {
    const std::vector<double> cue = dir.cueFrequencies(errorCue);
    pid_t child = ::fork();
    if (child == 0) {
        struct rlimit noCore = {0, 0}, small = {limit, limit};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &small);
        const int64_t count = prepareLineIndex();
        bool clean = true;
        for (const std::string& name : dir.listing())
            clean = clean && name == wordlistName;
        finishBackgroundRemovals(); // _exit runs no destructor that would wait for them
        ::_exit(count == 0 && playedFrequencies(dir.platform) == cue && clean ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(LineIndex, AWriteErrorLeavesNoIndex) {
    WordlistTestDir dir;
    writeFile(wordlistName, sortedList(100'000)); // 4.7 MB of records
    const int status = buildUnderFileSizeLimit(dir, 1 << 20, true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LineIndex, ABuildKilledPartWayLeavesNoIndexAndTheNextRunBuildsIt) {
    WordlistTestDir dir;
    writeFile(wordlistName, sortedList(100'000));
    const int status = buildUnderFileSizeLimit(dir, 1 << 20, false);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    // The killed build wrote part of the records, but not under the index's name.
    EXPECT_FALSE(fs::exists(lineIndexName));
    EXPECT_EQ(dir.listing().size(), 2u);

    // The next browser run builds the whole index and clears the dead build's leftovers.
    EXPECT_EQ(prepareLineIndex(), 100'000);
    EXPECT_EQ(fs::file_size(lineIndexName), 100'000u * 47);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName}));
    EXPECT_TRUE(dir.platform.tones.empty());
}

// A write that fails (here on a file size limit, as on a full disk) fails the build with the
// writer's own reason; the progress never reaches the whole list before; nothing is left.
TEST(LineIndex, AFailedWriteSaysWhyAndNeverShowsTheListDone) {
    WordlistTestDir dir;
    // One block of list, whose records are written only once it is all read.
    writeFile(wordlistName, sortedList(5'000)); // 70 kB of list, 235 kB of records
    const int64_t listBytes = int64_t(fs::file_size(wordlistName));
    pid_t child = ::fork();
    if (child == 0) {
        const struct rlimit noCore = {0, 0}, small = {1 << 16, 1 << 16};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        int64_t mostReported = 0;
        const IndexBuildResult result =
            buildLineIndex(wordlistName, lineIndexName, [&](int64_t done, int64_t total) {
                if (total == listBytes) mostReported = std::max(mostReported, done);
            });
        const bool told = !result.ok && !result.listUnusable && result.reason == "File too large" &&
                          result.error.find(".partial-") != std::string::npos;
        finishBackgroundRemovals();
        ::_exit(told && mostReported < listBytes && dir.listing().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A temporary name that is taken (here by a running build of this process) is passed over: the
// build never opens the file there, makes its own under another name, 0600 until it becomes the
// index with the usual mode; the names with a further number are leftovers to the cleanup too.
TEST(LineIndex, ABuildPassesOverATakenTemporaryNameAndLeavesItsFileAlone) {
    WordlistTestDir dir;
    writeFile(wordlistName, sortedList(10));
    const std::string partial = partialIndexName(lineIndexName);
    writeFile(partial, "records so far");
    const int held = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const mode_t mask = ::umask(022);
    std::vector<std::pair<std::string, mode_t>> seen; // the temporary files while it builds
    const IndexBuildResult second =
        buildLineIndex(wordlistName, lineIndexName, [&](int64_t, int64_t) {
            for (const auto& e : fs::directory_iterator("."))
                if (e.path().filename() != partial &&
                    e.path().filename().string().starts_with(partial + "-"))
                    seen.emplace_back(e.path().filename().string(),
                                      mode_t(e.status().permissions()));
        });
    EXPECT_TRUE(second.ok) << second.error;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().second, 0600) << seen.front().first;
    EXPECT_EQ(readFile(partial), "records so far");
    EXPECT_EQ(fs::status(lineIndexName).permissions(), fs::perms(0644));
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName, partial}));

    writeFile(partial + "-12345", "left by a build that ended");
    removeStalePartialIndexes(lineIndexName);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName, partial}));
    ::close(held);
    removeStalePartialIndexes(lineIndexName);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName}));
    ::umask(mask);
}

// A list that changes while its index is built gives no index: cut short, grown, or written in
// place with its date put back, the build says so and leaves nothing; the n-gram build too.
TEST(LineIndex, AListChangedDuringTheBuildLeavesNoIndex) {
    const std::string list = sortedList(100'000); // three blocks of the build
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"cut to half", [&] { fs::resize_file(wordlistName, list.size() / 2); }},
        {"grown", [&] { std::ofstream(wordlistName, std::ios::app) << "AHD           zz\n"; }},
        {"written in place, its date put back",
         [&] {
             struct stat before {};
             ::stat(wordlistName, &before);
             std::fstream f(wordlistName, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(std::streamoff(list.size() - 5));
             f.put('x');
             f.close();
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, wordlistName, times, 0);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        writeFile(wordlistName, list);
        bool changed = false;
        const auto changeOnce = [&](int64_t, int64_t) {
            if (!changed) c.change();
            changed = true;
        };
        const IndexBuildResult built = buildLineIndex(wordlistName, lineIndexName, changeOnce);
        EXPECT_FALSE(built.ok);
        EXPECT_TRUE(built.listChanged);
        EXPECT_EQ(built.reason, listChangedWhileBuilt);
        finishBackgroundRemovals();
        EXPECT_EQ(dir.listing(), std::vector<std::string>{wordlistName});

        writeFile(wordlistName, list);
        ASSERT_TRUE(buildLineIndex(wordlistName, lineIndexName).ok);
        changed = false;
        const std::string ngrams = ngramIndexPathFor(lineIndexName);
        const NgramBuildResult grams =
            buildNgramIndex(wordlistName, lineIndexName, ngrams, changeOnce);
        EXPECT_TRUE(changed);
        EXPECT_FALSE(grams.ok);
        EXPECT_EQ(grams.error, listChangedWhileBuilt);
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName}));
    }
}

TEST(ConsoleFiles, StreamsRecordsAndHandles) {
    WordlistTestDir dir;
    // A missing file is created by openBinary; written bytes read back after a reposition.
    console::File file = console::openBinary("data");
    ASSERT_GT(file, 0);
    EXPECT_TRUE(console::fileExists("data"));
    EXPECT_TRUE(console::atEnd(file));
    EXPECT_TRUE(console::writeBytes(file, "one\ntwo\n"));
    EXPECT_EQ(console::fileLength(file), 8);
    EXPECT_TRUE(console::closeFile(file));
    EXPECT_FALSE(console::closeFile(file)); // the handle is gone

    console::File records = console::openRecords("data", 3);
    ASSERT_GT(records, 0);
    char out[3];
    console::readRecord(records, 2, out);
    EXPECT_EQ(std::string(out, 3), "\ntw");
    console::readRecord(records, 3, out);
    EXPECT_EQ(std::string(out, 3), std::string("o\n\0", 3));
    EXPECT_FALSE(console::writeBytes(records, "x")); // records are read-only
    EXPECT_TRUE(console::closeFile(records));

    fs::create_directory("folder");
    EXPECT_FALSE(console::fileExists("folder"));
    EXPECT_FALSE(console::fileExists("missing"));
    EXPECT_EQ(console::openBinary("folder"), 0);
    EXPECT_EQ(console::openRecords("folder", 47), 0);
    EXPECT_EQ(console::openRecords("missing", 47), 0);
    EXPECT_EQ(console::openBinary("no-such-dir/file"), 0);
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_EQ(console::currentDirectory(), fs::current_path().string());
}

} // namespace
