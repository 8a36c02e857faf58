// tarvolique-index on a word list that changed after its index was built, in every way a list
// changes under a user: copied in with an older date, edited in place, dated in the future, or
// left alone beside an index of an earlier version. find and grep answer only from the list's
// own index, check reports one that is not, and build says whose the index is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

#include "tool_run.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

ToolRun runTool(const std::vector<std::string>& args) {
    return runProgram(TARVOLIQUE_INDEX_BIN, args);
}

std::string lines(const std::vector<std::string>& words) {
    std::string list;
    for (const std::string& word : words)
        list += "AHD           " + word + "\n";
    return list;
}

// Record 3 is cherry. The edits below put cheese in its place, a word of as many letters, so
// unless kiwi is added as well the list keeps both its line count and its size, and neither
// betrays the change.
const std::string fruit = lines({"apple", "banana", "cherry", "grape"});

// A failed stat is reported but does not end the test: ASSERT_ macros cannot be used in a function
// that returns a value. The caller then gets a zeroed struct.
struct stat statOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// UTIME_OMIT leaves the access time alone. The change time cannot be chosen: the kernel moves it
// to now with this very call, even when the modification date goes backwards.
void setModified(const fs::path& path, timespec when) {
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// What `cp -p` (or rsync -a, tar x) does: new contents that keep their older date.
void copyInWithOlderDate(const fs::path& list, const std::string& contents) {
    writeFile(list, contents);
    // The date goes on last, since writing sets it to now. 86400 seconds are a day, so the list
    // ends up dated well before the build made moments earlier.
    setModified(list, {statOf(list).st_mtim.tv_sec - 86400, 0});
}

struct Expected {
    std::vector<std::string> args; // before the folder
    int status;
    std::string err; // a part of standard error; empty: none at all
    std::string out; // a part of standard output
};

// Each row starts afresh: the fruit list is written and built, the row's change is made, and its
// commands run in order on the result. The index must come through them with the bytes it had
// after the change. Then, where a list is left, build --force has to put things right. Refused
// searches and builds end with 2, a failed check with 1.
TEST(IndexToolIdentity, AnswersOnlyFromTheListsOwnIndex) {
    const std::string refused =
        "not built from the word list list/" + std::string(wordlistName) +
        " beside it (rebuild it with: tarvolique-index build --force list)\n";
    // Expected where the list has its old date back, so that the message has to speak of a change
    // after the build.
    const std::string changedSince =
        "not built from the word list list/" + std::string(wordlistName) +
        " beside it; the word list was changed, or copied in, after it was built (rebuild it "
        "with: tarvolique-index build --force list)\n";
    const std::string notTheLists = "a line index not built from the word list";
    // The number is the record's place in the list, counted from 1. Cheese takes the same number
    // once the index is rebuilt from an edited list.
    const std::string cherry = "0,000,000,003  AHD           cherry";
    const std::string cheese = "0,000,000,003  AHD           cheese";
    // Relative paths, so one pair serves every row in that row's own folder. The lambdas capture
    // them by reference, so they are declared before the table and outlive it.
    const fs::path list = fs::path("list") / wordlistName, index = fs::path("list") / lineIndexName;
    const struct {
        const char* name;
        // It returns nothing, as the ASSERT_ macros used in some rows require.
        std::function<void()> change; // what happens to the list after the build
        std::vector<Expected> expected;
    } cases[] = {
        {"copied in with an older date, same line count",
         [&] {
             copyInWithOlderDate(list, lines({"apple", "banana", "cheese", "grape"}));
         },
         {{{"grep", "*ees*"}, 2, refused, ""},
          {{"grep", "*err*"}, 2, refused, ""},
          {{"grep", "ch*"}, 2, refused, ""},
          {{"grep", "-c", "*p*"}, 2, refused, ""},
          {{"find", "cheese"}, 2, refused, ""},
          {{"check"}, 1, "record 3 differs from line 3 of the word list", ""},
          {{"build"}, 2, notTheLists, ""}}},
        {"copied in with an older date, one line more",
         [&] {
             // Five lines now stand against four records, yet check names the first difference,
             // record 3. Looking up kiwi must be refused, not answered as a word that is absent.
             copyInWithOlderDate(list, lines({"apple", "banana", "cheese", "grape", "kiwi"}));
         },
         {{{"grep", "*ees*"}, 2, refused, ""},
          {{"find", "kiwi"}, 2, refused, ""},
          {{"check"}, 1, "record 3 differs", ""},
          {{"build"}, 2, notTheLists, ""}}},
        {"the same lines copied in with an older date",
         [&] { copyInWithOlderDate(list, fruit); },
         {{{"grep", "*err*"}, 2, refused, ""},
          {{"check"}, 1, "matches the word list record for record, but was not built from it", ""},
          {{"build"}, 2, notTheLists, ""}}},
        {"edited in place",
         [&] {
             writeFile(list, lines({"apple", "banana", "cheese", "grape"}));
             // However coarse the clock, the edit has a time of its own.
             setModified(list, {statOf(index).st_mtim.tv_sec + 1, 0});
         },
         {{{"grep", "*ees*"}, 2, refused, ""},
          {{"find", "cheese"}, 2, refused, ""},
          {{"check"}, 1, "record 3 differs", ""},
          {{"build"}, 2, notTheLists, ""}}},
        {"edited in place, its date put back as touch -r does",
         [&] {
             const struct stat before = statOf(list);
             // With the date put back and the size unchanged, the change time is left to show the
             // edit to find and grep. It has to fall after the index's own, not in the same tick
             // of the clock.
             waitPastChangeTime(index);
             writeFile(list, lines({"apple", "banana", "cheese", "grape"}));
             setModified(list, before.st_mtim);
         },
         {{{"grep", "*ees*"}, 2, changedSince, ""},
          {{"grep", "*err*"}, 2, changedSince, ""},
          {{"grep", "ch*"}, 2, changedSince, ""},
          {{"find", "cherry"}, 2, changedSince, ""},
          {{"check"}, 1, "record 3 differs", ""},
          {{"build"}, 2, notTheLists, ""}}},
        {"dated ahead when built, then edited",
         [&] {
             // The list's new date no longer fits the first build, so --force is needed to make an
             // index that belongs to the list as dated now.
             setModified(list, {statOf(list).st_mtim.tv_sec + 2 * 3600, 0});
             ASSERT_EQ(runTool({"build", "--force", "list"}).status, 0);
             // Writing dates the list to now, two hours before the date it was built with. Asking
             // merely whether the list is newer than its index would miss this edit.
             writeFile(list, lines({"apple", "banana", "cheese", "grape"}));
         },
         {{{"grep", "*ees*"}, 2, refused, ""},
          {{"grep", "*"}, 2, refused, ""},
          {{"find", "cheese"}, 2, refused, ""},
          {{"check"}, 1, "record 3 differs", ""},
          {{"build"}, 2, notTheLists, ""}}},
        {"dated ahead when built, then replaced as sed -i does",
         [&] {
             setModified(list, {statOf(list).st_mtim.tv_sec + 2 * 3600, 0});
             ASSERT_EQ(runTool({"build", "--force", "list"}).status, 0);
             // The rename puts a different file, with its own inode and present date, at the
             // list's name; the old file is not rewritten.
             writeFile("list/sed-tmp", lines({"apple", "banana", "cheese", "grape"}));
             fs::rename("list/sed-tmp", list);
         },
         {{{"grep", "*ees*"}, 2, refused, ""},
          {{"find", "cheese"}, 2, refused, ""},
          {{"check"}, 1, "record 3 differs", ""},
          {{"build"}, 2, notTheLists, ""}}},
        {"an index of another list dated ahead",
         [&] {
             fs::create_directory("other");
             // The roles are swapped here: the foreign index has cheese in record 3 while the list
             // still says cherry. A row wrongly read from it is caught by the check for cheese in
             // the loop below.
             writeFile(fs::path("other") / wordlistName,
                       lines({"apple", "banana", "cheese", "grape"}));
             ASSERT_EQ(runTool({"build", "other"}).status, 0);
             fs::copy_file(fs::path("other") / lineIndexName, index,
                           fs::copy_options::overwrite_existing);
             // Being later than the list is not enough: the accepted indexes in the rows below are
             // later too, but not ahead of the clock.
             setModified(index, {statOf(list).st_mtim.tv_sec + 2 * 3600, 0});
         },
         {{{"grep", "*ees*"}, 2, refused, ""},
          {{"find", "cheese"}, 2, refused, ""},
          {{"check"}, 1, "record 3 differs", ""},
          {{"build"}, 2, notTheLists, ""}}},
        {"an index of an earlier version: later than the list, which is not touched since",
         [&] {
             // What a build gave before indexes took their list's time: the list dated back
             // first, then the index written after it.
             setModified(list, {statOf(list).st_mtim.tv_sec - 86400, 0});
             // The same bytes written again give the index the present date, a day after the
             // list's. Dating the list second would move its change time past the index's and make
             // it look touched since.
             writeFile(index, readFile(index));
         },
         {{{"grep", "*err*"}, 0, "", cherry},
          {{"grep", "ch*"}, 0, "", cherry},
          {{"find", "cherry"}, 0, "", cherry},
          {{"check"}, 0, "", "(made after the list was last changed, as a copy or an earlier"},
          {{"build"}, 0, "", "already there, 4 records, made after the word list was last"}}},
        {"an index copied in with a plain cp after its list",
         [&] {
             // copy_file does not carry the date over, so the index comes back as a new file dated
             // now. The old one is removed first because copy_file without options fails on an
             // existing target.
             fs::copy_file(index, "copy.ind");
             fs::remove(index);
             fs::copy_file("copy.ind", index);
         },
         {{{"grep", "*err*"}, 0, "", cherry},
          {{"find", "cherry"}, 0, "", cherry},
          {{"check"}, 0, "", "(made after the list was last changed, as a copy or an earlier"},
          {{"build"}, 0, "", "already there, 4 records, made after the word list was last"}}},
        {"no word list beside the index",
         [&] { fs::remove(list); },
         {{{"grep", "*err*"}, 0, "", cherry}, {{"find", "cherry"}, 0, "", cherry}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        fs::create_directory("list");
        writeFile(list, fruit);
        ASSERT_EQ(runTool({"build", "list"}).status, 0);
        c.change();
        // Read after the change, since some rows replace or rebuild the index themselves; what
        // matters is that the commands leave it alone.
        const std::string indexBefore = readFile(index);
        for (const Expected& e : c.expected) {
            std::vector<std::string> args = e.args;
            args.push_back("list");
            SCOPED_TRACE(::testing::PrintToString(args));
            const ToolRun run = runTool(args);
            EXPECT_EQ(run.status, e.status) << run.err;
            if (e.err.empty()) {
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_NE(run.err.find(e.err), std::string::npos) << run.err;
            }
            EXPECT_NE(run.out.find(e.out), std::string::npos) << run.out;
            // Never a row of the index read for a line of another list.
            if (e.status != 0) {
                EXPECT_EQ(run.out.find("cherry"), std::string::npos) << run.out;
            }
            // This holds for the answered rows too: their records say cherry, and cheese may
            // appear on standard output only after the forced build.
            EXPECT_EQ(run.out.find("cheese"), std::string::npos) << run.out;
        }
        EXPECT_EQ(readFile(index), indexBefore) << "left as it was";

        // build --force makes it the list's own; then everything answers from it.
        if (!fs::exists(list)) continue;
        ASSERT_EQ(runTool({"build", "--force", "list"}).status, 0);
        // The list itself decides what to expect. With the fruit list *ees* matches nothing, so
        // grep ends with 1 and the cheese row is not at position 0; with an edited list it ends
        // with 0 and prints that row first.
        const bool hasCheese = readFile(list).find("cheese") != std::string::npos;
        const ToolRun grep = runTool({"grep", "*ees*", "list"});
        EXPECT_EQ(grep.status, hasCheese ? 0 : 1) << grep.err;
        EXPECT_EQ(grep.out.find(cheese) == 0, hasCheese) << grep.out;
        EXPECT_EQ(runTool({"check", "list"}).status, 0);
    }
}

// A list dated in the future (clock skew, an archive from another machine) is the list's own once
// built: find and grep answer, and a second build has nothing to do.
TEST(IndexToolIdentity, AListDatedInTheFutureIsBuiltOnce) {
    WordlistTestDir dir;
    fs::create_directory("list");
    const fs::path list = fs::path("list") / wordlistName, index = fs::path("list") / lineIndexName;
    writeFile(list, fruit);
    // Dated before the first build, so that build needs no --force, unlike the rows above that
    // date the list ahead afterwards.
    setModified(list, {statOf(list).st_mtim.tv_sec + 2 * 3600, 0});
    ASSERT_EQ(runTool({"build", "list"}).status, 0);
    // A build writes a new file and renames it into place, so an unchanged inode number shows that
    // the second build, the last command of the table, wrote none.
    const ino_t built = statOf(index).st_ino;

    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"find", "cherry", "list"}, "0,000,000,003  AHD           cherry"},
        {{"grep", "*err*", "list"}, "0,000,000,003  AHD           cherry"},
        {{"check", "list"}, "ok: 4 lines"},
        {{"build", "list"}, "already built from this word list, 4 records"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(c.args) << run.err;
        EXPECT_TRUE(run.out.starts_with(c.out) || run.out.find(c.out) != std::string::npos)
            << run.out;
    }
    EXPECT_EQ(statOf(index).st_ino, built) << "not built again";
}

} // namespace
