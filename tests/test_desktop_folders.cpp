// Where the viewer runs and which font it draws with: the folder rule, the command line, and
// the font's fallback from the folder's own files to the installed ones to the system's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "console/console.h"
#include "page_cells.h"
#include "platform/headless/headless_platform.h"
#include "shell/command_line.h"
#include "shell/folder_problem.h"
#include "shell/list_folder.h"
#include "shell/startup.h"
#include "wordlist/list/wordlist_files.h"

namespace {

namespace fs = std::filesystem;

// Real font files that the start-up test copies under other names. It skips itself when either is
// absent.
const fs::path unifont = "/usr/share/fonts/opentype/unifont/unifont.otf";
const fs::path dejavuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// Start-up looks for these exact names in the folder it runs in: the small one on the 1920
// desktop, the large one on the 2560 desktop.
constexpr const char* smallFont = "MxPlus_ToshibaTxL2_8x16.ttf";
constexpr const char* largeFont = "Px437_Cordata_PPC-400.ttf";

// A scratch folder removed with the object.
struct ScratchDir {
    fs::path path;
    // The process id keeps test programs running side by side apart, and the first removal clears
    // what a killed run left. Within one process the name alone tells folders apart, so two
    // objects alive together need different names, or the second wipes the first.
    explicit ScratchDir(const std::string& name)
        : path(fs::temp_directory_path() /
               ("tarvolique-desktop-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchDir() { fs::remove_all(path); }
    // Creates the file or empties an existing one. The stream is a temporary, so the bytes are
    // written and the file closed before the call returns.
    void touch(const std::string& name, const std::string& bytes = "") const {
        std::ofstream(path / name) << bytes;
    }
};

} // namespace

TEST(ListFolder, ChosenFromArgumentPreparedFolderAndDataFolder) {
    struct Case {
        const char* name;
        // No value means that no folder was given on the command line.
        std::optional<std::string> dir;
        bool prepared;
        // A null pointer stands for a variable that is not set, "" for one set to nothing. Both
        // fall through to the next choice.
        const char* xdg;
        const char* home;
        std::string path;
        bool create;
    };
    // Sources in falling order: the argument, the current folder ("/work") if prepared, an
    // absolute XDG folder, the home folder, and "/work" again when nothing else is left. The first
    // case sets them all, so it proves the order. Only a data folder may be created. Paths are
    // compared as text, so "/data/" must not give a doubled slash.
    const Case cases[] = {
        {"DIR wins", "/lists/a", true, "/x", "/home/u", "/lists/a", false},
        {"relative DIR kept", "lists", false, nullptr, "/home/u", "lists", false},
        {"prepared current", {}, true, "/x", "/home/u", "/work", false},
        {"XDG_DATA_HOME", {}, false, "/data", "/home/u", "/data/tarvolique", true},
        {"XDG_DATA_HOME ending in /", {}, false, "/data/", "/home/u", "/data/tarvolique", true},
        {"default", {}, false, nullptr, "/home/u", "/home/u/.local/share/tarvolique", true},
        {"empty XDG", {}, false, "", "/home/u", "/home/u/.local/share/tarvolique", true},
        {"relative XDG ignored",
         {},
         false,
         "rel",
         "/home/u",
         "/home/u/.local/share/tarvolique",
         true},
        {"no home at all", {}, false, nullptr, nullptr, "/work", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListFolder f = chooseListFolder(c.dir, "/work", c.prepared, c.xdg, c.home);
        EXPECT_EQ(f.path, c.path);
        EXPECT_EQ(f.createWhenMissing, c.create);
    }
}

TEST(ListFolder, PreparedByTheListOrBothFonts) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool prepared;
    };
    // A single font does not make a folder prepared, nor does an index without its list.
    const Case cases[] = {
        {"empty", {}, false},
        {"the list", {wordlistName}, true},
        {"both fonts", {smallFont, largeFont}, true},
        {"one font", {largeFont}, false},
        {"the index alone", {lineIndexName}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each pass, so no file of one case is seen by the next.
        ScratchDir dir("prepared");
        for (const std::string& file : c.files)
            dir.touch(file);
        EXPECT_EQ(isPreparedFolder(dir.path.string()), c.prepared);
    }
    ScratchDir dir("dirnamed");
    fs::create_directory(dir.path / wordlistName); // a folder of that name is no list
    EXPECT_FALSE(isPreparedFolder(dir.path.string()));
}

TEST(ListFolder, DataFolderIsMadeWhenMissingAndEntered) {
    ScratchDir scratch("enter");
    // Entering a folder changes the working directory of the whole process, so each test that does
    // it must go back before its scratch folder is removed.
    const fs::path saved = fs::current_path();
    // Two levels are missing here, so the parent has to be made as well.
    const fs::path data = scratch.path / "share" / "tarvolique";
    EXPECT_EQ(enterListFolder({data.string(), true}), "");
    EXPECT_EQ(fs::current_path(), data);
    // Back to the start before the failing calls: the later checks against this path then show
    // that a failed call leaves the working directory alone.
    fs::current_path(saved);
    // A given folder is never made.
    EXPECT_NE(enterListFolder({(scratch.path / "missing").string(), false}), "");
    EXPECT_FALSE(fs::exists(scratch.path / "missing"));
    EXPECT_EQ(fs::current_path(), saved);
    // Something in the way of the data folder is reported.
    scratch.touch("file");
    // A plain file stands where a parent folder is needed, which stops even root, whom permissions
    // would not.
    EXPECT_NE(enterListFolder({(scratch.path / "file" / "tarvolique").string(), true}), "");
    EXPECT_EQ(fs::current_path(), saved);
}

// A data folder that cannot be made (a home that cannot be written): the window opens with a panel
// that names the folder and the reason, until a key is pressed.
TEST(ListFolder, AFolderThatCannotBeMadeIsToldInTheWindow) {
    ScratchDir scratch("unmade");
    scratch.touch("file");
    const std::string folder = (scratch.path / "file" / "tarvolique").string();
    const std::string problem = enterListFolder({folder, true});
    ASSERT_NE(problem, "");
    console::HeadlessPlatform p(1920);
    console::bind(p);
    // Scheduled before the panel opens, because the call below returns only once a key has come.
    p.tapAt(1.0, 'x');
    explainFolderProblem(folder, problem);
    EXPECT_GE(p.now(), 1.0) << "the panel waited for the key";
    EXPECT_GT(p.windowWidth, 0) << "a window";
    EXPECT_TRUE(page_cells::shows(14, 14, "[ The viewer's folder cannot be used ]", 15, 4));
    // The expected line is put together from the reason returned above, so the check does not
    // depend on the system's wording.
    EXPECT_TRUE(
        page_cells::shows(16, 14, "The folder cannot be made or entered: " + problem + ".", 7, 4));
    EXPECT_TRUE(page_cells::shows(17, 14, "Folder: " + folder, 7, 4));
}

TEST(CommandLine, OptionsFolderAndErrors) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<const char*> args;
        A action;
        std::optional<std::string> dir;
    };
    // After "--" everything is a folder name, even "--help" or a second "--", which is why the
    // last case counts two folders and fails. A lone "-" is a folder too. With --version the
    // folder given before it is not reported.
    const Case cases[] = {
        {{}, A::run, {}},
        {{"lists"}, A::run, "lists"},
        {{"--help"}, A::help, {}},
        {{"-h"}, A::help, {}},
        {{"lists", "--version"}, A::version, {}},
        {{"--", "--help"}, A::run, "--help"},
        {{"--", "-"}, A::run, "-"},
        {{"-"}, A::run, "-"},
        {{"-x"}, A::usageError, {}},
        {{"--verbose"}, A::usageError, {}},
        {{"a", "b"}, A::usageError, {}},
        {{"--", "a", "--"}, A::usageError, {}},
    };
    for (const Case& c : cases) {
        // The program's name takes the first place, as in main. No null pointer ends the array, so
        // the parser has to go by the count.
        std::vector<const char*> argv{"tarvolique"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
        const CommandLine line = parseCommandLine(int(argv.size()), argv.data());
        EXPECT_EQ(line.action, c.action);
        if (c.action == A::usageError) {
            EXPECT_FALSE(line.error.empty());
        } else {
            EXPECT_EQ(line.dir, c.dir);
        }
    }
}

TEST(CommandLine, HelpFitsEightyColumns) {
    std::string_view text = helpText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(0, usageLine.size()), usageLine);
    // The last line may lack a line end: find then gives npos, which min cuts to the text's size,
    // and the next start lies past the end. For "abc\ndef" the lines are 0-3 and 4-7, then start
    // is 8 and the loop stops.
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        start = end + 1;
    }
}

// Start-up picks the geometry's font from the folder, else the installed font file, else
// the system's monospace font fitted into the geometry's cells, else the built-in font.
TEST(StartUp, FontFallsBackFromFolderToInstalledCopiesToSystemFont) {
    if (!fs::exists(unifont) || !fs::exists(dejavuMono))
        GTEST_SKIP() << "needs fonts-unifont and fonts-dejavu-core";
    // What is placed at a font's path: nothing, a copy of one of the two real fonts, or a file
    // that is no font.
    enum class Put { none, unifont, dejavu, broken };
    struct Case {
        const char* name;
        int desktop;
        Put folder, data;
        bool systemFont;
        bool loaded;
        int64_t cellWidth, cellHeight;
    };
    // DejaVu Sans Mono's own cells at height 32 are 19 wide: a width of 19 shows it was taken
    // as a file of the program's own, 16 that it was fitted as the system's font.
    const Case cases[] = {
        {"folder first", 2560, Put::unifont, Put::dejavu, true, true, 16, 32},
        {"installed font", 2560, Put::none, Put::dejavu, true, true, 19, 32},
        {"broken folder file", 2560, Put::broken, Put::unifont, false, true, 16, 32},
        {"system font, large", 2560, Put::none, Put::none, true, true, 16, 32},
        {"system font, small", 1920, Put::none, Put::broken, true, true, 8, 16},
        {"nothing at all", 2560, Put::none, Put::none, false, false, 8, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir folder("font-folder"), data("font-data");
        const char* file = c.desktop >= 2560 ? largeFont : smallFont;
        const auto put = [&](const ScratchDir& dir, const char* name, Put what) {
            if (what == Put::unifont) fs::copy_file(unifont, dir.path / name);
            if (what == Put::dejavu) fs::copy_file(dejavuMono, dir.path / name);
            if (what == Put::broken) dir.touch(name, "not a font");
        };
        // The folder's file must bear the name start-up looks for. The installed one may have any
        // name, since the platform is told its path.
        put(folder, file, c.folder);
        put(data, "installed.otf", c.data);

        console::HeadlessPlatform p(c.desktop);
        // Set even when no file was put there, so a path that leads nowhere is tried as well.
        p.installedFontFile = (data.path / "installed.otf").string();
        p.systemFont = c.systemFont ? dejavuMono.string() : (folder.path / "none.ttf").string();
        const fs::path saved = fs::current_path();
        // Start-up searches the working directory for the folder's font, so it has to run from
        // inside the scratch folder. The old directory is restored before the checks and before
        // the folder is removed.
        fs::current_path(folder.path);
        console::bind(p);
        const ProgramState program = startUp();
        fs::current_path(saved);

        // A handle above 0 means a font was loaded. With the built-in font there is none, and the
        // cells are 8 x 16 even on the large desktop.
        EXPECT_EQ(program.geometry.font > 0, c.loaded);
        EXPECT_EQ(console::fontWidth(), c.cellWidth);
        EXPECT_EQ(console::fontHeight(), c.cellHeight);
        // The page keeps its 152 x 40 cells whichever font was found; only the cell size differs.
        EXPECT_EQ(program.geometry.columns, 152);
        EXPECT_EQ(program.geometry.rows, 40);
    }
}
