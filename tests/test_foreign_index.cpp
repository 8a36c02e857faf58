// Indexes in a folder other users share: one that another user made, or that others may write, is
// never read for the list, whatever its dates say, and the message names whose it is; an
// installation that root built and everyone reads works for every user. The tool runs as another
// user through setpriv, so these need root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browse/view/browser.h"
#include "browse/view/index_preparation.h"
#include "page_cells.h"
#include "shell/startup.h"
#include "tool_run.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t victim = 61002, attacker = 61001; // no account of these numbers

ToolRun runAs(uid_t user, const std::vector<std::string>& args) {
    std::vector<std::string> line = {"--reuid=" + std::to_string(user),
                                     "--regid=" + std::to_string(user), "--clear-groups",
                                     TARVOLIQUE_INDEX_BIN};
    line.insert(line.end(), args.begin(), args.end());
    return runProgram("/usr/bin/setpriv", line);
}

std::string lines(const std::vector<std::string>& words) {
    std::string list;
    for (const std::string& word : words)
        list += "AHD           " + word + "\n";
    return list;
}

const std::string fruit = lines({"apple", "banana", "cherry", "grape"});
// As many lines and bytes as `fruit`: an index of it passes every check but the owner's.
const std::string forged = lines({"apple", "banana", "cheese", "grape"});

void own(const fs::path& path, uid_t user, mode_t mode = 0644) {
    ASSERT_EQ(::chown(path.c_str(), user, user), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Gives `path` the modification time of `like`, as anyone can.
void dateAs(const fs::path& path, const fs::path& like) {
    struct stat st {};
    ASSERT_EQ(::stat(like.c_str(), &st), 0);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The index `name` (".ind" or ".ngrams") of the forged list, owned by `user` and dated as the
// list in `folder`, moved in beside it as another user can in a sticky folder.
void plantForged(const fs::path& folder, const std::string& suffix, uid_t user) {
    fs::create_directory("forger");
    writeFile(fs::path("forger") / wordlistName, forged);
    ASSERT_EQ(runProgram(TARVOLIQUE_INDEX_BIN, {"build", "--ngrams", "forger"}).status, 0);
    const fs::path made = fs::path("forger") / (std::string(wordlistName) + suffix);
    own(made, user);
    dateAs(made, folder / wordlistName);
    fs::rename(made, folder / (std::string(wordlistName) + suffix));
}

struct Expected {
    std::vector<std::string> args; // before the folder
    int status;
    std::string err; // a part of standard error; empty: none at all
    std::string out; // a part of standard output; empty: none at all
};

TEST(ForeignIndex, AnotherUsersIndexIsNeverReadAndTheSharedInstallationIsUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as other users";
    const std::string cherry = "0,000,000,003  AHD           cherry";
    const std::string notUsed = "beside it; it belongs to uid 61001, neither you nor the word "
                                "list's owner (rebuild it with: tarvolique-index build";
    const struct {
        const char* name;
        uid_t runner;
        std::function<void(const fs::path&)> setUp; // the folder holds fruit, owned by victim
        std::vector<Expected> expected;
    } cases[] = {
        {"an index another user made from a copy with a word changed, dated as the list",
         victim,
         [](const fs::path& s) { plantForged(s, ".ind", attacker); },
         {{{"find", "cheese"}, 2, notUsed, ""},
          {{"find", "--all", "cherry"}, 2, notUsed, ""},
          {{"grep", "*ee*"}, 2, notUsed, ""},
          {{"check"}, 1, "record 3 differs", ""},
          {{"build"}, 2, "beside it is there; it belongs to uid 61001", ""},
          // The folder's sticky bit keeps it the other user's: it cannot be replaced.
          {{"build", "--force"},
           2,
           "not built: Operation not permitted; the index there belongs to uid 61001",
           ""}}},
        {"an n-gram index another user made from a copy, beside the list's own line index",
         victim,
         [](const fs::path& s) {
             ASSERT_EQ(runAs(victim, {"build", s.string()}).status, 0);
             plantForged(s, ".ngrams", attacker);
         },
         // The list is searched without it, and the cherry it would hide is found.
         {{{"grep", "*err*"}, 0, ".ngrams: not built from the word list", cherry},
          {{"check"}, 1, notUsed, ""}}},
        {"the list's owner's index, which its group may write, read by another user",
         attacker,
         [](const fs::path& s) {
             ASSERT_EQ(runAs(victim, {"build", s.string()}).status, 0);
             ASSERT_EQ(::chmod((s / lineIndexName).c_str(), 0664), 0);
         },
         {{{"find", "cherry"}, 2, "it belongs to uid 61002, and its group may write it", ""}}},
        {"the list's owner's index, which its group may write, read by its owner",
         victim,
         [](const fs::path& s) {
             ASSERT_EQ(runAs(victim, {"build", "--ngrams", s.string()}).status, 0);
             ASSERT_EQ(::chmod((s / lineIndexName).c_str(), 0664), 0);
         },
         {{{"find", "cherry"}, 0, "", cherry}, {{"grep", "*err*"}, 0, "", cherry}}},
        {"a shared read-only installation: root's list and indexes, read by another user",
         attacker,
         [](const fs::path& s) {
             own(s / wordlistName, 0);
             ASSERT_EQ(runProgram(TARVOLIQUE_INDEX_BIN, {"build", "--ngrams", s.string()}).status,
                       0);
             ASSERT_EQ(::chmod(s.c_str(), 0755), 0);
         },
         {{{"find", "cherry"}, 0, "", cherry},
          {{"grep", "*err*"}, 0, "", cherry},
          {{"grep", "ch*"}, 0, "", cherry},
          {{"check"}, 0, "", "ok: 4 lines"},
          {{"build"}, 0, "", "already built from this word list, 4 records"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        // A folder all may write, as /tmp: its sticky bit keeps each one's files their own.
        const fs::path s = dir.path() / "shared";
        fs::create_directory(s);
        ASSERT_EQ(::chmod(s.c_str(), 01777), 0);
        writeFile(s / wordlistName, fruit);
        own(s / wordlistName, victim);
        c.setUp(s);
        for (const Expected& e : c.expected) {
            std::vector<std::string> args = e.args;
            args.push_back(s.string());
            SCOPED_TRACE(::testing::PrintToString(args));
            const ToolRun run = runAs(c.runner, args);
            EXPECT_EQ(run.status, e.status) << run.err;
            if (e.err.empty()) {
                EXPECT_EQ(run.err, "");
            }
            EXPECT_NE(run.err.find(e.err), std::string::npos) << run.err;
            if (e.out.empty()) {
                EXPECT_EQ(run.out.find("AHD"), std::string::npos) << run.out;
            }
            EXPECT_NE(run.out.find(e.out), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("cheese"), std::string::npos) << "a forged row: " << run.out;
        }
    }
}

// The viewer takes another user's index for one that is not the list's: it builds the list's own
// in its place, and browses that.
TEST(ForeignIndex, TheViewerBuildsTheListsOwnInPlaceOfAnotherUsersIndex) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user";
    WordlistTestDir dir;
    writeFile(wordlistName, fruit);
    plantForged(".", ".ind", attacker);
    ASSERT_EQ(indexStanding(wordlistName, lineIndexName), IndexStanding::foreign);

    const PreparedIndex prepared = prepareIndex();
    EXPECT_EQ(prepared.state, IndexState::ready);
    EXPECT_EQ(prepared.entryCount, 4);
    struct stat index {};
    ASSERT_EQ(::stat(lineIndexName, &index), 0);
    EXPECT_EQ(index.st_uid, 0u);
    EXPECT_EQ(indexStanding(wordlistName, lineIndexName), IndexStanding::listsOwn);
    EXPECT_EQ(readFile(lineIndexName).find("cheese"), std::string::npos);
}

// Where the list's own cannot take the place of another user's index (a shared folder, whose sticky
// bit keeps each one's files their own), the lookup's panel names that index with its owner.
TEST(ForeignIndex, TheViewersPanelNamesAnotherUsersIndexItCannotReplace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the lookup as another user";
    WordlistTestDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path s = dir.path() / "shared";
    fs::create_directory(s);
    ASSERT_EQ(::chmod(s.c_str(), 01777), 0);
    writeFile(s / wordlistName, fruit);
    own(s / wordlistName, victim);
    plantForged(s, ".ind", attacker);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(s.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(victim) != 0 ||
            ::setuid(victim) != 0)
            ::_exit(3);
        console::HeadlessPlatform platform(1920);
        console::bind(platform);
        startUp();
        platform.callWhen(
            platform.now() + 0.1, [&platform] { return !platform.tones.empty(); },
            [&platform] { platform.tapAt(platform.now() + 0.5, 27, 0.1); });
        runBrowser("cherry", 500);
        const bool ok =
            page_cells::shows(14, 14, "[ The line index cannot be built ]", 15, 4) &&
            page_cells::shows(19, 14,
                              "The line index there belongs to uid 61001, neither you nor the "
                              "word list's owner.",
                              7, 4);
        finishBackgroundRemovals(); // the failed build's file, given back on a thread
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(readFile(s / lineIndexName).find("cheese"), std::string::npos) << "left as it was";
}

} // namespace
