// What another account puts in a shared folder (mode 1777, as /tmp) never makes the user's builds
// write a file of the user's elsewhere: links at the indexes' names and at the temporary names,
// planted by another uid, while the tool and the viewer run under the user's own uid. Making the
// two accounts' files needs root: the tests are skipped without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "browse/jobs/background_ngrams.h"
#include "browse/jobs/index_build_job.h"
#include "browse/view/browser.h"
#include "page_cells.h"
#include "shell/startup.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/records.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

// Each case builds a fresh tree of folders as root, forks a child that waits on a pipe, plants
// links or files while the child is held, then lets it go on under the chosen uid. The exit
// status, the messages and the bytes left on disk are checked afterwards. `runAs` does the forking
// and the change of uid; `toolAs` puts the command-line tool on top of it and `lookupAs` the
// viewer. The planting must come between the fork and the release, since some names contain the
// child's process number.
constexpr uid_t attacker = 1001, victim = 1002;
const std::string precious = "the user's own words\n";
// Three lines, so three records: the tool's test derives the index's expected size from this.
const std::string list = "AHD           apple\nAHD           hello\nAHD           help\n";

// The folders of one case: `shared` (1777, root's) holds the victim's list; `home` and `disk`
// are the victim's, `evil` the attacker's.
struct Folders {
    explicit Folders(const fs::path& base)
        : shared(base / "shared"), home(base / "home"), disk(base / "disk"), evil(base / "evil") {
        // Opened to everyone, or the child could not reach the folders below once it has given up
        // root.
        fs::permissions(base, fs::perms(0755));
        for (const auto& [dir, owner, mode] :
             {std::tuple{shared, uid_t(0), 01777}, std::tuple{home, victim, 0755},
              std::tuple{disk, victim, 0755}, std::tuple{evil, attacker, 0755}}) {
            // The mode is set by chmod after the folder is made, so the umask takes nothing from
            // 01777.
            fs::create_directory(dir);
            // EXPECT and not ASSERT: an ASSERT returns from its function, which a constructor does
            // not allow.
            EXPECT_EQ(::chown(dir.c_str(), owner, owner), 0);
            ::chmod(dir.c_str(), mode_t(mode));
        }
        // Must come before the loop below, which takes its dates from this file.
        file(shared / wordlistName, list, victim);
        // Written long before the list: no index of it, by its dates.
        for (const char* name : {"precious.txt", "precious2.txt"}) {
            file(home / name, precious, victim);
            fs::last_write_time(home / name, fs::last_write_time(shared / wordlistName) -
                                                 std::chrono::hours(24 * 365));
        }
    }
    // Root writes the file and then gives it away, with the group number equal to the uid. A
    // failed ASSERT leaves only this helper; the caller goes on.
    static void file(const fs::path& path, const std::string& bytes, uid_t owner) {
        writeFile(path, bytes);
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    }
    // `lchown` changes the link itself. `chown` would follow it, giving the target away instead,
    // and would fail on a link that leads nowhere, such as those to home/nologin.
    static void link(const fs::path& target, const fs::path& at, uid_t owner) {
        fs::create_symlink(target, at);
        ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
    }
    fs::path index() const { return shared / lineIndexName; }
    fs::path ngrams() const { return shared / ngramIndexPathFor(lineIndexName); }
    // Nothing of the victim's was written over, and nothing was made where a planted link led.
    void expectUntouched() const {
        EXPECT_EQ(readFile(home / "precious.txt"), precious);
        EXPECT_EQ(readFile(home / "precious2.txt"), precious);
        // `symlink_status` does not follow links, so even a dangling link at this name would count
        // as something made. The constructor never creates nologin; only a write through a planted
        // link could.
        EXPECT_FALSE(fs::exists(fs::symlink_status(home / "nologin")));
        // Just one case makes this file, so its absence is no failure.
        if (fs::exists(evil / "theirs.ind")) {
            EXPECT_EQ(readFile(evil / "theirs.ind"), precious);
        }
        // `struct` is needed because a function has the same name. The device is looked at after
        // each case: a build run as root could otherwise have put a plain file in its place.
        struct stat null {};
        EXPECT_EQ(::stat("/dev/null", &null), 0);
        EXPECT_TRUE(S_ISCHR(null.st_mode));
    }
    fs::path shared, home, disk, evil;
};

// Runs `work` in a child under `uid` (its own group, no other), its return the exit status;
// `beforeStart` runs here first, with the child's process number.
int runAs(uid_t uid, const std::function<int()>& work,
          const std::function<void(pid_t)>& beforeStart = {}) {
    // The pipe holds the child back: it reads one byte before doing anything, and the parent
    // writes that byte only after `beforeStart` has returned.
    int go[2];
    if (::pipe(go) != 0) return -1;
    const pid_t child = ::fork();
    // The child closes its own copy of the write end; with it open, the read below would never see
    // the end of the pipe if the parent went away. It leaves by `_exit` on each path, so the
    // parent's buffered output and exit handlers do not run a second time.
    if (child == 0) {
        ::close(go[1]);
        char c;
        if (::read(go[0], &c, 1) != 1) ::_exit(126);
        // Groups go first and the uid last, because after the uid has changed the process may no
        // longer change its groups. Setting the real, effective and saved ids together leaves no
        // way back to root. For uid 0 nothing is changed.
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                         ::setresuid(uid, uid, uid) != 0))
            ::_exit(125);
        ::_exit(work());
    }
    ::close(go[0]);
    if (beforeStart) beforeStart(child);
    if (::write(go[1], "g", 1) != 1) ADD_FAILURE() << "the child did not start";
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives 128 plus its number, so a segmentation fault (11) comes back
    // as 139 and cannot pass for one of the expected 0, 1 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// tarvolique-index as `uid`, its standard streams in stdout.txt and stderr.txt (made here, by
// root, in the test's folder).
int toolAs(uid_t uid, const std::vector<std::string>& args,
           const std::function<void(pid_t)>& beforeStart = {}) {
    // Opened before the fork, still as root: the child writes through the inherited descriptors
    // even where its uid could not create files. `O_TRUNC` drops the previous run's text, so what
    // is read afterwards belongs to this run alone.
    const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int status = runAs(
        uid,
        [&] {
            ::dup2(out, 1);
            ::dup2(err, 2);
            // `execv` keeps the process number, so the one `beforeStart` was given is the tool's
            // own. The copies on 1 and 2 stay open across it, while the `O_CLOEXEC` originals
            // close.
            std::vector<char*> argv{const_cast<char*>(TARVOLIQUE_INDEX_BIN)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(TARVOLIQUE_INDEX_BIN, argv.data());
            // Reached only when `execv` fails.
            return 127;
        },
        beforeStart);
    ::close(out);
    ::close(err);
    return status;
}

class OtherAccounts : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in `SetUp` keeps the test's body from running, so no case meets a chown that must
        // fail.
        if (::geteuid() != 0) GTEST_SKIP() << "making another account's files needs root";
    }
};

TEST_F(OtherAccounts, TheToolBuildsNothingOverWhatAnotherUserPlanted) {
    const int64_t indexBytes = 3 * recordLength;
    struct Case {
        const char* name;
        // Runs as root in the parent, while the tool is still held.
        std::function<void(const Folders&, pid_t)> plant; // the tool's pid is known by then
        std::vector<std::string> options;
        int status;
        std::string error;   // what standard error says ("BASE" for the test's folder)
        std::string builtAt; // where the index is then, relative to the base; "" nowhere
        // Last and with a default, so only the case run as root has to name it.
        uid_t runAs = victim;
    };
    const std::string ind = lineIndexName, grams = ngramIndexPathFor(lineIndexName);
    const std::string theirs = ", not yours or root's: it is not followed";
    // The real folder differs from case to case, so the texts carry BASE until the loop below
    // fills it in.
    const std::string index = "BASE/shared/" + ind, ngrams = "BASE/shared/" + grams;
    const Case cases[] = {
        {"another's link at the index's name, to a file of yours",
         [](const Folders& f, pid_t) { f.link(f.home / "precious.txt", f.index(), attacker); },
         {"--force"},
         2,
         index + ": a link of uid 1001" + theirs,
         ""},
        {"the same without --force",
         [](const Folders& f, pid_t) { f.link(f.home / "precious.txt", f.index(), attacker); },
         {},
         2,
         index + ": a link of uid 1001" + theirs,
         ""},
        {"another's link to where a file of yours would be made",
         [](const Folders& f, pid_t) { f.link(f.home / "nologin", f.index(), attacker); },
         {},
         2,
         index + ": a link of uid 1001" + theirs,
         ""},
        {"another's link at the n-gram index's name",
         [](const Folders& f, pid_t) { f.link(f.home / "precious2.txt", f.ngrams(), attacker); },
         {"--ngrams"},
         2,
         ngrams + ": a link of uid 1001" + theirs,
         ""},
        {"a chain through another's link",
         [](const Folders& f, pid_t) {
             // The first link is the user's own and would be followed by itself; it is the second
             // one, in the other account's folder, that must stop the build. Looking at the first
             // link's owner alone would miss it.
             f.link(f.evil / "hop", f.index(), victim);
             f.link(f.home / "precious.txt", f.evil / "hop", attacker);
         },
         {"--force"},
         2,
         index + ": a link that leads through BASE/evil/hop, a link of uid 1001" + theirs,
         ""},
        {"your own link to a file of another's",
         [](const Folders& f, pid_t) {
             // Here the link is acceptable and the file it leads to is not, so the owner of the
             // final target counts too.
             f.file(f.evil / "theirs.ind", precious, attacker);
             f.link(f.evil / "theirs.ind", f.index(), victim);
         },
         {"--force"},
         2,
         index + ": a link to BASE/evil/theirs.ind, a file of uid 1001, not yours: it is not "
                 "followed",
         ""},
        {"your own link to your own disk is kept", // the reason links are followed at all
         [](const Folders& f, pid_t) { f.link(f.disk / lineIndexName, f.index(), victim); },
         {},
         0,
         "",
         "disk/" + ind},
        {"root's link is followed",
         [](const Folders& f, pid_t) { f.link(f.disk / lineIndexName, f.index(), 0); },
         {},
         0,
         "",
         "disk/" + ind},
        {"as root, another's link to /dev/null",
         [](const Folders& f, pid_t) { f.link("/dev/null", f.index(), attacker); },
         {"--force"},
         2,
         index + ": a link of uid 1001" + theirs,
         "",
         0},
        {"links at the temporary names are passed over",
         [ind, grams](const Folders& f, pid_t tool) {
             // For process 4321 the names end in ".partial-4321". With them taken, the build must
             // still succeed under other temporary names.
             const std::string pid = std::to_string(tool);
             // One link leads to a missing file, the other to an existing one: this catches both
             // creating and overwriting through a link.
             f.link(f.home / "nologin", f.shared / (ind + ".partial-" + pid), attacker);
             f.link(f.home / "precious.txt", f.shared / (grams + ".partial-" + pid), attacker);
         },
         {"--ngrams"},
         0,
         "",
         "shared/" + ind},
        {"a file at the temporary name is passed over",
         [ind](const Folders& f, pid_t tool) {
             f.file(f.shared / (ind + ".partial-" + std::to_string(tool)), precious, attacker);
         },
         {},
         0,
         "",
         "shared/" + ind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        const Folders f(dir.path());
        std::vector<std::string> args{"build"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(f.shared.string());
        std::vector<std::string> planted;
        // The listing is taken after planting and before the tool starts, so it holds the list and
        // the planted names but nothing the tool made.
        const int status = toolAs(c.runAs, args, [&](pid_t tool) {
            c.plant(f, tool);
            for (const auto& e : fs::directory_iterator(f.shared))
                planted.push_back(e.path().filename().string());
        });
        const std::string err = readFile("stderr.txt");
        EXPECT_EQ(status, c.status) << err;
        if (c.status == 0) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err.find("tarvolique-index: "), 0u) << err;
        }
        if (!c.error.empty()) {
            std::string expected = c.error;
            // Repeated because a text may hold BASE more than once: the chain's message has it
            // twice.
            for (size_t at; (at = expected.find("BASE")) != std::string::npos;)
                expected.replace(at, 4, dir.path().string());
            EXPECT_NE(err.find(expected), std::string::npos) << err;
        }
        f.expectUntouched();
        if (!c.builtAt.empty()) {
            // `file_size` follows links, so this measures the line index itself wherever it lies.
            // With --ngrams it is still the line index that is measured.
            EXPECT_EQ(fs::file_size(dir.path() / c.builtAt), indexBytes);
        }
        // Nothing is left in the folder but what was there and the index.
        for (const auto& e : fs::directory_iterator(f.shared)) {
            const std::string name = e.path().filename().string();
            const bool made = name == ind || name == grams;
            // After a refusal even the indexes' own names are accepted only if they were planted.
            // This is what checks an empty `builtAt`: the refused --ngrams case, for instance, may
            // not leave a line index behind.
            if (!made || c.status != 0) {
                EXPECT_NE(std::find(planted.begin(), planted.end(), name), planted.end()) << name;
            }
        }
    }
}

// A lookup in the viewer as `uid`, in the shared folder: 0 when the panel titled `title` came
// and said `why`, 1 when it said something else, 2 when none came.
int lookupAs(uid_t uid, WordlistTestDir& dir, const Folders& f, const std::string& title,
             const std::string& why) {
    return runAs(uid, [&] {
        // Changes the child's folder only; the test's own process stays where it was, and so do
        // its relative paths.
        fs::current_path(f.shared);
        startUp();
        // Stays 2 unless the panel is seen.
        int result = 2;
        dir.platform.callWhen(
            dir.platform.now(), [&] { return page_cells::shows(14, 14, title, 15, 4); },
            [&] {
                // The title is looked for again, so a call that comes without the panel leaves 2
                // and does not read as a wrong message.
                if (page_cells::shows(14, 14, title, 15, 4))
                    result = page_cells::shows(16, 14, why, 7, 4) ? 0 : 1;
                dir.platform.tapAt(dir.platform.now() + 0.01, 'x');         // closes the panel
                dir.platform.pressAt(dir.platform.now() + 0.1, 27, "\x1b"); // or ends the run
                dir.platform.releaseAt(dir.platform.now() + 0.4, 27);
            });
        IndexBuildSlot builds;
        runBrowser("hello", 500, {}, {}, &builds);
        // `_exit` in `runAs` skips the destructors of objects outside this function, so the work
        // still under way is brought to its end here, before the result is returned.
        builds.job.reset();
        finishBackgroundRemovals();
        return result;
    });
}

TEST_F(OtherAccounts, TheViewerBuildsNothingOverWhatAnotherUserPlanted) {
    const std::string theirs = "a link of uid 1001, not yours or root's: it is not followed";
    {
        SCOPED_TRACE("a plain lookup, another's links at both indexes' names");
        WordlistTestDir dir;
        const Folders f(dir.path());
        // Both names are taken, yet the panel expected below speaks of the line index alone.
        f.link(f.home / "precious.txt", f.index(), attacker);
        f.link(f.home / "precious2.txt", f.ngrams(), attacker);
        EXPECT_EQ(lookupAs(victim, dir, f, "[ The line index cannot be built ]",
                           "The line index cannot be written: " + theirs + "."),
                  0);
        f.expectUntouched();
    }
    {
        SCOPED_TRACE("a lookup without a list, another's link at its name");
        WordlistTestDir dir;
        const Folders f(dir.path());
        // The name must be free first: `create_symlink` fails where something exists.
        fs::remove(f.shared / wordlistName);
        // The link leads nowhere, so the viewer is to report the list as missing, and must not
        // make nologin.
        f.link(f.home / "nologin", f.shared / wordlistName, attacker);
        EXPECT_EQ(
            lookupAs(victim, dir, f, "[ No word list to look up ]", "The word list was not found."),
            0);
        f.expectUntouched();
    }
    {
        SCOPED_TRACE("the n-gram build behind a lookup, another's link at its name");
        WordlistTestDir dir;
        const Folders f(dir.path());
        // The line index is built before anything is planted, which leaves the n-gram index as the
        // only one to build. Without it the rest would prove nothing, hence the ASSERT.
        ASSERT_EQ(toolAs(victim, {"build", f.shared.string()}), 0) << readFile("stderr.txt");
        f.link(f.home / "precious2.txt", f.ngrams(), attacker);
        const int status = runAs(victim, [&] {
            fs::current_path(f.shared);
            BackgroundNgramBuild ngrams;
            ngrams.startWhenNeeded();
            // A build that hangs is still `running` after 60 seconds, so the child returns 1 and
            // the test fails instead of waiting forever.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (ngrams.status().state == NgramBuildState::running &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // One copy of the status, so the state and the problem compared below belong together.
            const NgramBuildStatus status = ngrams.status();
            return status.state == NgramBuildState::failed &&
                           status.problem == ngramIndexPathFor(lineIndexName) + ": " + theirs
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, 0);
        f.expectUntouched();
    }
}

} // namespace
