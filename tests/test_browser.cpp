// Browser runs over small word lists in a directory of their own, on the headless backend:
// where a run opens, the colours of its rows, the navigation keys, the pacing and the end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browse/jobs/foreground_reader.h"
#include "browse/panels/entry_panel.h"
#include "browse/view/browse_keys.h"
#include "browse/view/browser.h"
#include "browse/view/filter_view.h"
#include "browse/view/index_preparation.h"
#include "browse/view/search_cue.h"
#include "console/console.h"
#include "console/input.h"
#include "console/tones.h"
#include "page_cells.h"
#include "platform/headless/headless_platform.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/corpus_legend.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist/scan/match_scan.h"

namespace {

namespace fs = std::filesystem;
using page_cells::shows;

constexpr int64_t escape = 27, enter = 13;
constexpr int64_t extended(int scanCode) {
    return int64_t(scanCode) * 256;
}
const int64_t up = extended(console::scan::Up), down = extended(console::scan::Down),
              pgUp = extended(console::scan::PgUp), pgDn = extended(console::scan::PgDn),
              home = extended(console::scan::Home), end = extended(console::scan::End),
              left = extended(console::scan::Left), right = extended(console::scan::Right),
              f3 = extended(console::scan::F3), insert = extended(console::scan::Insert);

// A word list line: corpus code, eleven bytes of numbering, then the word.
std::string wordlistLine(const std::string& code, int n, const std::string& word) {
    char numbering[16];
    std::snprintf(numbering, sizeof numbering, " #%09d", n);
    return code + numbering + word;
}

std::string numberedWord(int n) {
    char word[16];
    std::snprintf(word, sizeof word, "w%03d", n);
    return word;
}

std::vector<double> frequenciesOf(const char* cue) {
    std::vector<double> frequencies;
    for (const auto& t : console::parseTones(cue))
        frequencies.push_back(t.frequency);
    return frequencies;
}

std::vector<double> playedFrequencies(const console::HeadlessPlatform& p) {
    std::vector<double> frequencies;
    for (const auto& t : p.tones)
        frequencies.push_back(t.tone.frequency);
    return frequencies;
}

struct BrowserTest : ::testing::Test {
    fs::path previousDirectory = fs::current_path();
    fs::path directory;
    console::HeadlessPlatform platform{1920};

    struct Pass {
        double at;
        EntryNumber top;
        int64_t cursor, level, lastKeyTime;
    };
    std::vector<Pass> passes;
    std::vector<std::string> lines; // the word list as written
    ProgramState program;

    // One browser run for the text, every pass recorded.
    void run(const std::string& text) {
        runBrowser(text, program.loopRate, [this](const BrowseState& s) {
            // A pattern's scan runs on threads of its own: the script's keys wait for its end,
            // so a run is the same however busy the machine is.
            if (s.filter) s.filter->wait();
            // So do the page's records still on their way from the disk: once read in, the
            // page is drawn again, whole, as the next pass would draw it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (s.rowsMissing > 0 && s.reader && std::chrono::steady_clock::now() < deadline) {
                if (s.reader->pending() == 0)
                    drawPage(s);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            passes.push_back(
                {platform.now(), s.topEntry, s.cursorRow, s.activityLevel, s.lastKeyTime});
        });
    }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvolique-browser-XXXXXX").string();
        directory = mkdtemp(pattern.data());
        fs::current_path(directory);
        console::bind(platform);
        program = startUp();
    }
    void TearDown() override {
        fs::current_path(previousDirectory);
        fs::remove_all(directory);
    }

    void writeWordlist(std::vector<std::string> wordlist) {
        lines = std::move(wordlist);
        std::ofstream out(wordlistName, std::ios::binary);
        for (const std::string& line : lines)
            out << line << '\n';
    }
    // Entries 1..count with the words w001, w002, ... from the first corpus of the legend.
    void writeNumberedWordlist(int count) {
        std::vector<std::string> list;
        for (int n = 1; n <= count; ++n)
            list.push_back(wordlistLine("AHD", n, numberedWord(n)));
        writeWordlist(list);
    }

    // The 118 characters a row shows for entry n: the line padded to 45 bytes, then the name
    // of its corpus padded or cut to the rest.
    std::string rowText(EntryNumber n) const {
        std::string text = lines[size_t(n - 1)];
        text.resize(45, ' ');
        text += corpusNameFor(text);
        text.resize(118, ' ');
        return text;
    }

    // One browser run for the text: the keys are tapped 0.1 s apart once the panel is up,
    // then Esc is held for 0.3 s.
    void browse(const std::string& text, const std::vector<int64_t>& keys = {}) {
        passes.clear();
        double at = platform.now() + 1.5;
        for (int64_t key : keys) {
            if (key >= 256)
                platform.tapExtendedAt(at, int(key / 256));
            else
                platform.tapAt(at, char(key));
            at += 0.1;
        }
        platform.pressAt(at, escape, "\x1b");
        platform.releaseAt(at + 0.3, escape);
        run(text);
        ASSERT_FALSE(passes.empty());
    }

    // How many passes ended within [from, from + 1).
    int passesInSecondFrom(double from) const {
        int count = 0;
        for (const Pass& p : passes)
            count += p.at >= from && p.at < from + 1;
        return count;
    }

    ::testing::AssertionResult counterShows(EntryNumber n) {
        auto frame = shows(38, 101, "[ Entry: ", 0, 6);
        if (!frame) return frame;
        auto number = shows(38, 110, formatEntryNumber(n), 7, 6);
        if (!number) return number;
        return shows(38, 123, " ]", 0, 6);
    }
};

TEST_F(BrowserTest, OpensOnTheStartEntryInTheMiddleOfTheList) {
    writeNumberedWordlist(100);
    browse("w050");
    EXPECT_EQ(passes.back().top, 50);
    EXPECT_EQ(passes.back().cursor, 1);
    EXPECT_EQ(passes.back().level, 10);
    EXPECT_TRUE(shows(7, 6, "[ Dictionary: ", 7, 6));
    EXPECT_TRUE(shows(7, 20, wordlistName, 15, 6));
    EXPECT_TRUE(shows(9, 6, rowText(50), 6, 0)) << "the current entry on the first row";
    for (int64_t row = 10; row <= 36; ++row)
        EXPECT_TRUE(shows(row, 6, rowText(row + 41), 0, 6)) << "row " << row;
    EXPECT_TRUE(shows(9, 124, std::string(1, char(179)), 7, 6)) << "rows end at column 123";
    EXPECT_TRUE(counterShows(50));
}

TEST_F(BrowserTest, StartAmongTheLastEntriesShowsTheLastPage) {
    writeNumberedWordlist(100);
    browse("w090");
    EXPECT_EQ(passes.back().top, 73);
    EXPECT_EQ(passes.back().cursor, 1);
    EXPECT_TRUE(shows(9, 6, rowText(73), 6, 0));
    EXPECT_TRUE(shows(26, 6, rowText(90), 7, 6)) << "the looked-up entry in colour 7";
    EXPECT_TRUE(shows(27, 6, rowText(91), 0, 6));
    EXPECT_TRUE(shows(36, 6, rowText(100), 0, 6));
    EXPECT_TRUE(counterShows(73));
}

TEST_F(BrowserTest, RowsEqualToTheCurrentEntryOrTheLookedUpText) {
    // Entries 40 to 42 share one key, from three corpora.
    std::vector<std::string> list;
    for (int n = 1; n <= 100; ++n) {
        const bool shared = n >= 40 && n <= 42;
        list.push_back(wordlistLine(n == 41   ? "BNC"
                                    : n == 42 ? "BRE"
                                              : "AHD",
                                    n, numberedWord(shared ? 40 : n)));
    }
    writeWordlist(list);

    struct Case {
        std::string lookup;
        std::vector<int64_t> keys;
        EntryNumber top, current;
        std::vector<std::pair<EntryNumber, int>> colours; // entry, foreground on 6
    };
    const Case cases[] = {
        // Equal to both the current entry and the text: 15 wins over 7.
        {"w040", {}, 40, 40, {{41, 15}, {42, 15}, {43, 0}}},
        // Equal to the text only: 7.
        {"w040", {down, down, down}, 40, 43, {{40, 7}, {41, 7}, {42, 7}, {44, 0}}},
        // Equal to the current entry only: 15.
        {"w039", {down}, 39, 40, {{39, 7}, {41, 15}, {42, 15}, {43, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("lookup " + c.lookup + ", " + std::to_string(c.keys.size()) + " keys");
        browse(c.lookup, c.keys);
        ASSERT_EQ(passes.back().top, c.top);
        ASSERT_EQ(passes.back().top + passes.back().cursor - 1, c.current);
        EXPECT_TRUE(shows(8 + c.current - c.top + 1, 6, rowText(c.current), 6, 0));
        for (auto [entry, colour] : c.colours)
            EXPECT_TRUE(shows(8 + entry - c.top + 1, 6, rowText(entry), colour, 6))
                << "entry " << entry;
    }
}

TEST_F(BrowserTest, NavigationKeys) {
    writeNumberedWordlist(100);
    struct Case {
        const char* what;
        std::string lookup;
        std::vector<int64_t> keys;
        EntryNumber top;
        int64_t cursor;
    };
    const std::vector<int64_t> down27(27, down), down28(28, down);
    const Case cases[] = {
        {"Up on entry 1", "a", {up}, 1, 1},
        {"Up on the first row scrolls", "w050", {down, up, up}, 49, 1},
        {"Down to the last row", "a", down27, 1, 28},
        {"Down on the last row scrolls", "a", down28, 2, 28},
        {"Down on the last entry", "w100", {end, down}, 73, 28},
        {"PgUp by a page", "w050", {down, pgUp}, 22, 2},
        {"PgUp only by pages that fit", "w050", {pgUp, pgUp}, 22, 1},
        {"PgDn by a page", "w040", {pgDn}, 68, 1},
        {"PgDn only by pages that fit", "w040", {pgDn, pgDn}, 68, 1},
        {"PgDn on the last page", "w050", {pgDn}, 50, 1},
        {"Home", "w050", {down, home}, 1, 1},
        {"End", "w020", {end}, 73, 28},
        {"keys that move nothing", "w050", {left, right, enter, 'x', insert, f3}, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        browse(c.lookup, c.keys);
        EXPECT_EQ(passes.back().top, c.top);
        EXPECT_EQ(passes.back().cursor, c.cursor);
        const EntryNumber current = c.top + c.cursor - 1;
        EXPECT_TRUE(shows(8 + c.cursor, 6, rowText(current), 6, 0));
        EXPECT_TRUE(counterShows(current));
    }
}

TEST_F(BrowserTest, ListShorterThanAPageKeepsTheCursorOnItsEntries) {
    writeNumberedWordlist(5);
    struct Case {
        std::string lookup;
        std::vector<int64_t> keys;
        int64_t cursor;
    };
    const Case cases[] = {
        {"w003", std::vector<int64_t>(10, down), 5},
        {"w001", {end}, 5},
        {"w001", {end, up}, 4},
        {"w004", {pgDn, pgUp}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookup + " with " + std::to_string(c.keys.size()) + " keys");
        browse(c.lookup, c.keys);
        EXPECT_EQ(passes.back().top, 1);
        EXPECT_EQ(passes.back().cursor, c.cursor);
        EXPECT_TRUE(shows(8 + c.cursor, 6, rowText(c.cursor), 6, 0));
        EXPECT_TRUE(counterShows(c.cursor));
        for (int64_t row = 14; row <= 36; ++row)
            EXPECT_TRUE(shows(row, 6, std::string(118, ' '), 0, 6)) << "undrawn row " << row;
    }
}

TEST_F(BrowserTest, ARowOfAnUnknownCorpusShowsItsEntryWithItsCode) {
    // Entries 32 and 52 carry a code the legend does not know: drawn whole, with the code where
    // the name stands, never keeping the text of the row drawn there before.
    std::vector<std::string> list;
    for (int n = 1; n <= 100; ++n)
        list.push_back(wordlistLine(n == 32 || n == 52 ? "ZZZ" : "AHD", n, numberedWord(n)));
    writeWordlist(list);
    auto unknownRow = [&](EntryNumber n) {
        std::string text = lines[size_t(n - 1)];
        text.resize(45, ' ');
        text += " ZZZ";
        text.resize(118, ' ');
        return text;
    };
    browse("w053", {up});
    EXPECT_EQ(passes.back().top, 52);
    EXPECT_TRUE(shows(9, 6, unknownRow(52), 6, 0)) << "the current entry, with its code";
    EXPECT_TRUE(shows(10, 6, rowText(53), 7, 6)) << "the looked-up entry, one row down";
    EXPECT_TRUE(counterShows(52));

    browse("w001", {pgDn});
    EXPECT_EQ(passes.back().top, 29);
    EXPECT_TRUE(shows(12, 6, unknownRow(32), 0, 6)) << "a row that showed entry 4 before";
    EXPECT_TRUE(shows(9, 6, rowText(29), 6, 0));
}

TEST_F(BrowserTest, LoopRateFallsWhileIdleAndRecoversOnTheNextKey) {
    writeNumberedWordlist(100);
    const double start = platform.now();
    platform.tapExtendedAt(start + 140, console::scan::Down);
    platform.pressAt(start + 142, escape, "\x1b");
    run("w050");

    const double keyTime = double(passes.front().lastKeyTime);
    struct Band {
        int idleSeconds, passesPerSecond;
    };
    const Band bands[] = {{1, 509},  {11, 459}, {21, 409}, {31, 359}, {41, 309},
                          {51, 259}, {61, 209}, {71, 159}, {81, 109}, {91, 59},
                          {121, 59}, {131, 9},  {135, 9}};
    for (const Band& b : bands)
        EXPECT_NEAR(passesInSecondFrom(keyTime + b.idleSeconds), b.passesPerSecond, 1)
            << "after " << b.idleSeconds << " idle seconds";

    // The pass that takes the key already runs at full speed: the next one follows 1/509 s on.
    auto moved =
        std::find_if(passes.begin(), passes.end(), [](const Pass& p) { return p.cursor == 2; });
    ASSERT_NE(moved, passes.end());
    ASSERT_NE(moved + 1, passes.end());
    EXPECT_GE(moved->at, start + 140);
    EXPECT_EQ(moved->level, 10);
    EXPECT_NEAR((moved + 1)->at - moved->at, 1.0 / 509, 1e-4);
    EXPECT_NEAR(passesInSecondFrom(start + 140.5), 509, 1);
}

TEST_F(BrowserTest, EnterAndOrdinaryKeysAreNoActivityButF3Is) {
    writeNumberedWordlist(100);
    const double start = platform.now();
    platform.tapAt(start + 12, 'x');
    platform.tapExtendedAt(start + 13, console::scan::Left);
    platform.tapAt(start + 14, char(enter));
    platform.tapExtendedAt(start + 24, console::scan::F3);
    platform.pressAt(start + 27, escape, "\x1b");
    run("w050");

    auto levelAt = [&](double at) {
        for (const Pass& p : passes)
            if (p.at >= at) return p.level;
        return int64_t(-1);
    };
    EXPECT_EQ(levelAt(start + 16), 9) << "still idle since the run began";
    EXPECT_EQ(levelAt(start + 25), 10) << "F3 reset the idle time";
}

// Ctrl+C puts the current entry's word on the clipboard as its row shows it (case kept, a byte
// that forms no character as its glyph), Ctrl+Shift+C the words of the page's rows, one a line;
// a page without entries copies nothing.
TEST_F(BrowserTest, CopyKeysPutTheWordsOnTheClipboard) {
    std::vector<std::string> list{wordlistLine("AHD", 1, "Apple"),
                                  wordlistLine("OED", 2, "caf\xC3\xA9"),
                                  wordlistLine("AHD", 3, "caf\xE9")};
    for (int n = 4; n <= 40; ++n)
        list.push_back(wordlistLine("AHD", n, numberedWord(n)));
    writeWordlist(list);
    const int64_t ctrlC = 3, ctrlShiftC = extended(console::scan::CtrlShiftC);
    // The clipboard after each key of a run (keys 0.1 s apart, as browse taps them).
    std::vector<std::string> seen;
    const auto watch = [&](size_t keys) {
        seen.clear();
        for (size_t i = 0; i < keys; ++i)
            platform.callAt(platform.now() + 1.55 + 0.1 * double(i),
                            [&] { seen.push_back(platform.clipboard); });
    };

    watch(7);
    browse("caf\xC3\xA9", {ctrlC, down, ctrlC, up, up, ctrlC, ctrlShiftC});
    std::string page = "Apple\ncaf\xC3\xA9\ncaf\xCE\x98";
    for (int n = 4; n <= 28; ++n)
        page.append("\n").append(numberedWord(n));
    EXPECT_EQ(seen, (std::vector<std::string>{"caf\xC3\xA9", "caf\xC3\xA9", "caf\xCE\x98",
                                              "caf\xCE\x98", "caf\xCE\x98", "Apple", page}));
    EXPECT_EQ(platform.primarySelection, page);

    watch(3);
    browse("w0#5", {ctrlShiftC, down, ctrlC});
    EXPECT_EQ(seen, (std::vector<std::string>{"w005\nw015\nw025\nw035", "w005\nw015\nw025\nw035",
                                              "w015"}));

    const int copies = platform.copies;
    browse("zz#", {ctrlC, ctrlShiftC});
    EXPECT_EQ(platform.copies, copies) << "nothing to copy";
    EXPECT_EQ(platform.clipboard, "w015");
}

TEST_F(BrowserTest, HeldEscEndsTheRunWithBothQueuesEmpty) {
    writeNumberedWordlist(100);
    const double at = platform.now() + 1.5;
    platform.pressAt(at, 'a', "a");
    platform.pressAt(at, 'b', "b");
    platform.callAt(at, [] {
        for (int i = 0; i < 3; ++i)
            console::postMouseEvent();
    });
    platform.pressAt(at, escape, "\x1b");
    run("w050");
    EXPECT_GE(passes.back().at, at);
    EXPECT_EQ(console::readKey(), "");
    EXPECT_FALSE(console::nextMouseEvent());
}

TEST_F(BrowserTest, AnEscTapBetweenTwoPassesEndsTheRunAtNinePassesASecond) {
    writeNumberedWordlist(100);
    // Idle for over 130 s the loop runs 9 passes a second; then a 20 ms tap of Esc lies wholly
    // between two passes, which keyDown alone never sees.
    double tapAt = -1;
    platform.callAt(platform.now() + 200, [] {}); // the script lasts until then
    runBrowser("w050", program.loopRate, [&](const BrowseState& s) {
        passes.push_back({platform.now(), s.topEntry, s.cursorRow, s.activityLevel, 0});
        if (tapAt < 0 && s.activityLevel == 0 && passes.size() > 2 &&
            passes[passes.size() - 2].at > passes.front().at + 132) {
            tapAt = platform.now() + 0.03;
            platform.tapAt(tapAt, char(escape), 0.02);
        }
    });
    ASSERT_GT(tapAt, 0);
    ASSERT_GE(passes.size(), 3u);
    EXPECT_NEAR(passes[passes.size() - 2].at - passes[passes.size() - 3].at, 1.0 / 9, 0.001);
    // The pass after the tap was the last.
    EXPECT_GT(passes.back().at, tapAt);
    EXPECT_LT(passes.back().at, tapAt + 1.0 / 9 + 0.001);
    EXPECT_LT(passes[passes.size() - 2].at, tapAt);
}

TEST_F(BrowserTest, WithoutAWordListTheCueThenAPanelNamesTheFileAndItsFolder) {
    struct Case {
        const char* name;
        int list, index;        // what stands under each name: nothing, a file, a folder, a pipe
        std::string indexBytes; // the index file's bytes
        std::string title, why, looked;
        std::string advice = {}; // the panel's advice, when there is one to check
    };
    enum Shape { none, file, folder, pipe, danglingLink };
    // A folder without a list says how to make one there.
    const std::string makeOne = "Make it from a file of words: tarvolique-index "
                                "import words.txt " +
                                fs::current_path().string();
    const Case cases[] = {
        {"no word list, no index", none, none, "", "[ No word list to look up ]",
         "The word list was not found; an empty file of its name is left in its place.",
         std::string("Looked for: ") + wordlistName, makeOne},
        {"a folder by the word list's name", folder, none, "", "[ No word list to look up ]",
         "The word list cannot be used: Is a directory.",
         std::string("Looked for: ") + wordlistName, makeOne},
        {"a pipe by the word list's name", pipe, none, "", "[ No word list to look up ]",
         "The word list cannot be used: it is not a regular file.",
         std::string("Looked for: ") + wordlistName, makeOne},
        {"an index without a whole record", none, file, std::string(46, 'x'),
         "[ The line index holds no entry ]",
         "The line index holds not one whole record of 47 bytes.",
         std::string("Looked for: ") + lineIndexName},
        {"a folder by the index's name", file, folder, "", "[ The line index cannot be read ]",
         "The line index cannot be read: Is a directory.",
         std::string("Looked for: ") + lineIndexName},
        {"a link at the index's name into a folder that is not there", file, danglingLink, "",
         "[ The line index cannot be built ]",
         "The line index cannot be written: a dangling link to gone/kept.ind (No such file or "
         "directory).",
         std::string("Looked for: ") + lineIndexName,
         "Make the folder the link points into, or remove the link, and look up again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(wordlistName);
        fs::remove_all(lineIndexName);
        if (c.list == folder) fs::create_directory(wordlistName);
        if (c.list == pipe) {
            ASSERT_EQ(::mkfifo(wordlistName, 0600), 0);
        }
        if (c.list == file) writeNumberedWordlist(100);
        if (c.index == folder) fs::create_directory(lineIndexName);
        if (c.index == file) std::ofstream(lineIndexName, std::ios::binary) << c.indexBytes;
        if (c.index == danglingLink) fs::create_symlink("gone/kept.ind", lineIndexName);
        platform.tones.clear();
        std::vector<double> presentedAt;
        platform.onPresent = [&](const console::RecordedFrame& f) { presentedAt.push_back(f.at); };
        console::postTypedKey("q");
        const double keyAt = platform.now() + 3.0;
        platform.tapAt(keyAt, 'x'); // the key that closes the panel
        passes.clear();
        run("w050");
        EXPECT_TRUE(passes.empty()) << "nothing to browse";
        EXPECT_GE(platform.now(), keyAt) << "the panel waited for the key";
        EXPECT_EQ(console::readKey(), "");
        // First the error cue, then the panel.
        std::vector<double> heard, cue;
        for (const auto& t : platform.tones)
            heard.push_back(t.tone.frequency);
        for (const auto& t : console::parseTones(errorCue))
            cue.push_back(t.frequency);
        EXPECT_EQ(heard, cue);
        ASSERT_FALSE(platform.tones.empty());
        ASSERT_FALSE(presentedAt.empty());
        EXPECT_GE(presentedAt.front(), platform.tones.back().at);
        // The panel names the file it looked for and the folder it looked in.
        EXPECT_TRUE(shows(14, 14, c.title, 15, 4));
        EXPECT_TRUE(shows(16, 14, c.why, 7, 4));
        EXPECT_TRUE(shows(17, 14, c.looked, 7, 4));
        EXPECT_TRUE(shows(18, 14, "In folder:  " + fs::current_path().string(), 7, 4));
        if (!c.advice.empty()) {
            EXPECT_TRUE(shows(19, 14, c.advice, 7, 4));
        }
        // Only a lookup that needed the list, where nothing stood under its name, leaves an
        // empty one behind; no build leaves a temporary file.
        EXPECT_EQ(fs::is_regular_file(wordlistName),
                  c.list == file || (c.list == none && c.index == none));
        EXPECT_FALSE(
            fs::exists(std::string(lineIndexName) + ".partial-" + std::to_string(getpid())));
    }
}

// ---- A looked-up pattern: only the matching entries ----

// 60 entries a001.., the first `matches` odd ones ending in 'm', the rest in 'z': "*m" matches
// those, and the k-th match is entry 2k - 1 of the whole list.
std::vector<std::string> interleavedList(int matches) {
    std::vector<std::string> list;
    for (int n = 1; n <= 60; ++n) {
        char word[16];
        std::snprintf(word, sizeof word, "a%03d%c", n,
                      n % 2 == 1 && (n + 1) / 2 <= matches ? 'm' : 'z');
        list.push_back(wordlistLine("AHD", n, word));
    }
    return list;
}

TEST_F(BrowserTest, APatternShowsOnlyTheMatchingEntries) {
    writeNumberedWordlist(100);
    browse("W05#");
    EXPECT_EQ(passes.back().top, 1);
    EXPECT_EQ(passes.back().cursor, 1);
    EXPECT_TRUE(shows(9, 6, rowText(50), 6, 0)) << "the first match, current";
    for (int64_t row = 10; row <= 18; ++row)
        EXPECT_TRUE(shows(row, 6, rowText(row + 41), 0, 6)) << "row " << row;
    EXPECT_TRUE(shows(19, 6, std::string(118, ' '), 0, 6)) << "nothing after the last match";
    EXPECT_TRUE(counterShows(50)) << "the entry's number in the whole list";
    EXPECT_TRUE(shows(38, 55, "[ Filter: ", 0, 6));
    EXPECT_TRUE(shows(38, 65, "10", 7, 6));
    EXPECT_TRUE(shows(38, 67, " lines match ]", 0, 6));
    EXPECT_EQ(playedFrequencies(platform), frequenciesOf(searchCue));
}

TEST_F(BrowserTest, APatternsRowsFillInAsTheScanFindsThem) {
    // 30 matches, the odd entries 1 to 59; the scan (of the word list, 24 lines a block) is held
    // after its first block.
    writeWordlist(interleavedList(30));
    std::mutex gate;
    MatchScan::Options options{
        .workers = 1, .blockRecords = 10, .listBlockBytes = 470, .blocksAhead = 1, .limits = {}};
    options.beforeBlock = [&](int64_t block) {
        if (block == 1) std::lock_guard pass(gate);
    };
    std::unique_lock held(gate);
    int64_t shownWhileHeld = 0;
    const double at = platform.now() + 1.5;
    platform.pressAt(at, escape, "\x1b");
    platform.releaseAt(at + 0.3, escape);
    runBrowser(
        "*m", program.loopRate,
        [&](const BrowseState& s) {
            if (!held.owns_lock()) return s.filter->wait();
            if (s.entryCount == 0) {
                // Nothing drawn yet: wait for the first block's matches, then let the next pass
                // draw them; a scan that finds none in time is let go and the checks below fail.
                if (!s.filter->waitForMatches(0, std::chrono::seconds(60))) held.unlock();
                return;
            }
            // This pass drew the matches the first block held, and the scan waits for more.
            shownWhileHeld = s.entryCount;
            EXPECT_LT(shownWhileHeld, pageRows);
            EXPECT_FALSE(s.filter->done());
            EXPECT_EQ(s.cursorRow, 1);
            EXPECT_TRUE(shows(9, 6, rowText(1), 6, 0)) << "the first match, current";
            for (int64_t k = 2; k <= shownWhileHeld; ++k)
                EXPECT_TRUE(shows(8 + k, 6, rowText(2 * k - 1), 0, 6)) << "match " << k;
            EXPECT_TRUE(shows(9 + shownWhileHeld, 6, std::string(118, ' '), 0, 6))
                << "no row yet for matches not found";
            EXPECT_TRUE(counterShows(1));
            const std::string count = std::to_string(shownWhileHeld);
            EXPECT_TRUE(shows(38, 65, count, 7, 6));
            EXPECT_TRUE(shows(38, 65 + int64_t(count.size()), " match, ", 0, 6))
                << "still scanning";
            held.unlock();
        },
        options);
    EXPECT_GT(shownWhileHeld, 0) << "no page was drawn while the scan was held";
    // Once the scan is over the page is full.
    for (int64_t row = 9; row <= 36; ++row)
        EXPECT_TRUE(shows(row, 6, rowText(2 * (row - 8) - 1), row == 9 ? 6 : 0, row == 9 ? 0 : 6))
            << "row " << row;
    EXPECT_TRUE(shows(38, 65, "30", 7, 6));
    EXPECT_EQ(playedFrequencies(platform), frequenciesOf(searchCue))
        << "one cue, at the first match";
}

// A scan whose worker is stuck (a read from a disk that stopped answering) never holds the run's
// end: Esc and the program's end both come back while the worker is still stuck; the worker ends
// in the background once it can, and the program's end waits for it a bounded time.
TEST_F(BrowserTest, TheRunEndsWhileAScanWorkerIsStuck) {
    writeWordlist(interleavedList(30));
    for (const bool byQuit : {false, true}) {
        SCOPED_TRACE(byQuit ? "the program's end" : "Esc");
        std::mutex mutex;
        std::condition_variable changed;
        bool stuck = false, released = false;
        MatchScan::Options options{.workers = 1,
                                   .blockRecords = 10,
                                   .listBlockBytes = 470,
                                   .blocksAhead = 1,
                                   .limits = {}};
        // Block 1 does not come back until released, whatever the scan was told meanwhile.
        options.beforeBlock = [&](int64_t block) {
            if (block != 1) return;
            std::unique_lock lock(mutex);
            stuck = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        };
        const double at = platform.now() + 1.5;
        if (byQuit) {
            platform.callAt(platform.now() + 600, [] {}); // the script lasts until then
        } else {
            platform.pressAt(at, escape, "\x1b");
            platform.releaseAt(at + 0.3, escape);
        }
        bool quitThrown = false;
        try {
            runBrowser(
                "*m", program.loopRate,
                [&](const BrowseState&) {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stuck; });
                    if (byQuit) console::quit();
                },
                options);
        } catch (const console::QuitRequested&) {
            quitThrown = true;
        }
        EXPECT_EQ(quitThrown, byQuit);
        {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(stuck);
            EXPECT_FALSE(released) << "the run waited for the stuck worker";
            released = true;
        }
        changed.notify_all();
        EXPECT_TRUE(finishBackgroundRemovalsWithin(60)) << "the worker ended once let go";
    }
}

TEST_F(BrowserTest, FilteredNavigationAtZeroOneAPageAndOneMoreMatches) {
    struct Case {
        int matches;
        EntryNumber topAfterEnd;
        int64_t cursorAfterEnd;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{28, 1, 28}, Case{29, 2, 28}}) {
        SCOPED_TRACE(c.matches);
        platform.tones.clear();
        writeWordlist(interleavedList(c.matches));
        fs::remove(lineIndexName);
        browse("*m", {down, end, down, pgDn});
        EXPECT_EQ(passes.back().top, c.topAfterEnd);
        EXPECT_EQ(passes.back().cursor, c.cursorAfterEnd);
        const EntryNumber last = 2 * c.matches - 1;
        EXPECT_TRUE(counterShows(last));
        EXPECT_TRUE(shows(8 + c.cursorAfterEnd, 6, rowText(last), 6, 0));
        EXPECT_EQ(playedFrequencies(platform), frequenciesOf(searchCue));
        browse("*m", {end, home});
        EXPECT_EQ(passes.back().top, 1);
        EXPECT_TRUE(counterShows(1));
    }
}

TEST_F(BrowserTest, APatternNothingMatchesSoundsTheErrorCueAndSaysSo) {
    writeNumberedWordlist(100);
    browse("x*", {down, end});
    EXPECT_EQ(playedFrequencies(platform), frequenciesOf(errorCue));
    EXPECT_TRUE(shows(9, 6, noMatchText, 0, 6));
    EXPECT_TRUE(shows(38, 65, "0", 7, 6));
    EXPECT_TRUE(shows(38, 66, " lines match ]", 0, 6));
    EXPECT_EQ(console::readKey(), "");
}

TEST(FilteredBrowse, EndGoesToTheLastMatchFoundSoFar) {
    BrowseState s;
    s.entryCount = 50; // matches published so far
    ASSERT_TRUE(applyNavigationKey(s, console::scan::End));
    EXPECT_EQ(s.currentEntry(), 50);
    s.entryCount = 80; // the scan went on
    ASSERT_TRUE(applyNavigationKey(s, console::scan::Down));
    EXPECT_EQ(s.currentEntry(), 51) << "the cursor goes on into the new matches";
    ASSERT_TRUE(applyNavigationKey(s, console::scan::End));
    EXPECT_EQ(s.currentEntry(), 80);
}

TEST_F(BrowserTest, AScanThatCannotReadTheIndexIsShownAsFailed) {
    MatchScan scan;
    scan.start("no-such.ind", 100, "*a");
    scan.wait();
    drawFilterLabel(scan);
    EXPECT_TRUE(shows(38, 55, "[ Filter: ", 0, 6));
    EXPECT_TRUE(shows(38, 65, "0", 7, 6));
    EXPECT_TRUE(shows(38, 66, " match, scan failed ]", 0, 6));
}

TEST(FilteredBrowse, BorderLabelWhileScanningAndWhenDone) {
    const std::string edge(1, char(196));
    struct Case {
        int64_t matches;
        double fraction;
        bool done;
        std::string text;
        bool failed = false;
    };
    const Case cases[] = {
        {0, 0.0, false, "[ Filter: 0 match, 0% scanned ]"},
        {0, 0.0, true, "[ Filter: 0 match, scan failed ]", true},
        {1005624651, 0.5, true, "[ Filter: 1,005,624,651 match, scan failed ]", true},
        {1234, 0.4567, false, "[ Filter: 1,234 match, 45% scanned ]"},
        {5, 1.0, false, "[ Filter: 5 match, 99% scanned ]"},
        {1, 1.0, true, "[ Filter: 1 line matches ]"},
        {1005624651, 1.0, true, "[ Filter: 1,005,624,651 lines match ]"},
        {1005624651, 0.999, false, "[ Filter: 1,005,624,651 match, 99% scanned ]"},
    };
    for (const Case& c : cases) {
        const std::string label = filterLabel(c.matches, c.fraction, c.done, c.failed);
        EXPECT_EQ(label.size(), size_t(filterLabelWidth)) << c.text;
        EXPECT_EQ(label.substr(0, c.text.size()), c.text);
        for (size_t i = c.text.size(); i < label.size(); ++i)
            EXPECT_EQ(label.substr(i, 1), edge) << c.text;
    }
}

TEST(EntryCounter, IsThirteenCharactersGroupedByThrees) {
    const std::pair<EntryNumber, const char*> cases[] = {
        {7, "0,000,000,007"},    {999, "0,000,000,999"},        {1000, "0,000,001,000"},
        {1234, "0,000,001,234"}, {1005624651, "1,005,624,651"}, {12345678901234, "5,678,901,234"},
    };
    for (auto [n, text] : cases)
        EXPECT_EQ(formatEntryNumber(n), text) << n;
}

// With the n-gram index beside the list the view shows the same matches, answered from it.
TEST_F(BrowserTest, APatternIsAnsweredAlikeFromTheNgramIndex) {
    writeNumberedWordlist(100);
    ASSERT_TRUE(buildLineIndex(wordlistName, lineIndexName).ok);
    ASSERT_TRUE(buildNgramIndex(wordlistName, lineIndexName, ngramIndexPathFor(lineIndexName)).ok);
    MatchScan probe;
    probe.start(lineIndexName, 100, "*05#");
    probe.wait();
    ASSERT_TRUE(probe.progress().fromNgrams);
    browse("*05#");
    EXPECT_TRUE(shows(9, 6, rowText(50), 6, 0)) << "the first match, current";
    for (int64_t row = 10; row <= 18; ++row)
        EXPECT_TRUE(shows(row, 6, rowText(row + 41), 0, 6)) << "row " << row;
    EXPECT_TRUE(shows(19, 6, std::string(118, ' '), 0, 6)) << "nothing after the last match";
    EXPECT_TRUE(shows(38, 65, "10", 7, 6));
}

// "=letters" shows only the words of those letters in any order, from the anagram section or
// without it alike; "\=" looks up a word that begins with '=' as any word.
TEST_F(BrowserTest, AnAnagramMarkShowsOnlyTheWordsOfTheLetters) {
    const std::vector<std::string> words = {"=ab", "ab", "abc", "b", "ba", "bca", "cab", "cb"};
    std::vector<std::string> list;
    for (int n = 1; n <= int(words.size()); ++n)
        list.push_back(wordlistLine("AHD", n, words[size_t(n - 1)]));
    writeWordlist(list);
    const auto showsAnagramsOfAbc = [&] {
        EXPECT_TRUE(shows(9, 6, rowText(3), 6, 0)) << "the first anagram, current";
        EXPECT_TRUE(shows(10, 6, rowText(6), 0, 6));
        EXPECT_TRUE(shows(11, 6, rowText(7), 0, 6));
        EXPECT_TRUE(shows(12, 6, std::string(118, ' '), 0, 6)) << "nothing after the last";
        EXPECT_TRUE(shows(38, 65, "3", 7, 6));
        EXPECT_TRUE(shows(38, 66, " lines match ]", 0, 6));
    };
    browse("=bAc");
    showsAnagramsOfAbc();
    ASSERT_TRUE(buildNgramIndex(wordlistName, lineIndexName, ngramIndexPathFor(lineIndexName)).ok);
    MatchScan probe;
    probe.startAnagrams(lineIndexName, 8, anagram::parseRack("cba", false));
    probe.wait();
    ASSERT_TRUE(probe.progress().fromNgrams);
    browse("=bAc");
    showsAnagramsOfAbc();

    browse("\\=ab");
    EXPECT_TRUE(shows(9, 6, rowText(1), 6, 0)) << "the word =ab, in the whole list";
    EXPECT_TRUE(shows(10, 6, rowText(2), 0, 6));
    EXPECT_TRUE(counterShows(1));
}

} // namespace

namespace {

// Entries w001.. from three corpora in turn: AHD, OED, BNC.
std::vector<std::string> threeCorporaList(int count) {
    const char* codes[] = {"AHD", "OED", "BNC"};
    std::vector<std::string> list;
    for (int n = 1; n <= count; ++n)
        list.push_back(wordlistLine(codes[(n - 1) % 3], n, numberedWord(n)));
    return list;
}

} // namespace

// A suffix of corpus codes keeps only their entries, of a pattern and of a word; codes the
// legend does not know leave the text as it is.
TEST_F(BrowserTest, ACorpusSuffixKeepsOnlyThoseCorporasEntries) {
    writeWordlist(threeCorporaList(100));
    browse("w00#@oed,BNC");
    for (const int64_t n : {2, 3, 5, 6, 8, 9}) {
        const int64_t row = 9 + (n - 2) / 3 * 2 + (n % 3 == 0 ? 1 : 0);
        EXPECT_TRUE(shows(row, 6, rowText(n), row == 9 ? 6 : 0, row == 9 ? 0 : 6)) << n;
    }
    EXPECT_TRUE(shows(15, 6, std::string(118, ' '), 0, 6)) << "no AHD entry";
    EXPECT_TRUE(shows(38, 65, "6", 7, 6));

    browse("w004@ahd"); // the word's own entries among those corpora
    EXPECT_TRUE(shows(9, 6, rowText(4), 6, 0));
    EXPECT_TRUE(shows(10, 6, std::string(118, ' '), 0, 6));
    browse("w004@xyz"); // no such corpus: a word like any other, jumped to
    EXPECT_TRUE(shows(9, 6, rowText(4), 6, 0));
    EXPECT_TRUE(counterShows(4));
}

// F2 opens the panel of the matches counted by corpus over the page; Esc closes it, and the
// browser goes on with its page as it was.
TEST_F(BrowserTest, F2ShowsThePatternsEntriesByCorpusUntilEsc) {
    writeWordlist(threeCorporaList(30));
    passes.clear();
    const double at = platform.now() + 1.5;
    platform.tapExtendedAt(at, console::scan::F2);
    bool panelShown = false, rowsBack = false;
    platform.callAt(at + 1.0, [&] {
        panelShown = shows(12, 14, " 7  AHD  American_Heritage", 7, 4) &&
                     shows(13, 14, " 6  BNC  British_National", 7, 4) &&
                     shows(14, 14, " 6  OED  Oxford_English", 7, 4) &&
                     shows(15, 14, "19  total", 7, 4) &&
                     shows(17, 14, "Every match counted.", 7, 4);
    });
    platform.pressAt(at + 1.2, escape, "\x1b");
    platform.releaseAt(at + 1.25, escape);
    platform.callAt(at + 1.6, [&] { rowsBack = shows(9, 6, rowText(1), 6, 0); });
    platform.pressAt(at + 2.0, escape, "\x1b");
    platform.releaseAt(at + 2.3, escape);
    run("w0[01]#");
    EXPECT_TRUE(panelShown);
    EXPECT_TRUE(rowsBack);
    EXPECT_GE(passes.back().at, at + 2.0) << "the Esc that closed the panel left the browser open";
}
