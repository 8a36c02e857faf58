// The '/' command of the home screen, from the key press back to the home screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/view/lookup_query.h"
#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t slash = 47;

// Runs the test in an empty directory of its own: the program works in the current one.
struct EmptyWorkingDirectory {
    fs::path previous = fs::current_path();
    fs::path dir;
    EmptyWorkingDirectory() {
        std::string pattern = (fs::temp_directory_path() / "tarvolique-lookup-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        fs::current_path(dir);
    }
    ~EmptyWorkingDirectory() {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
};

TEST(Lookup, WithoutAWordListSoundsTheErrorCueAndComesBackToTheSameView) {
    EmptyWorkingDirectory cwd;
    console::HeadlessPlatform p(1920);
    console::bind(p);
    const ProgramState program = startUp();
    const ScreenGeometry& geometry = program.geometry;
    HomeScreen home(program);
    home.lookupText = "previous";

    // The intro is over well before 4 s; then the home screen waits for a key.
    std::vector<uint8_t> before;
    p.callAt(3.9, [&] {
        const uint8_t* px = console::pagePixels(geometry.screenPage);
        before.assign(px, px + geometry.pageWidth * geometry.pageHeight);
    });
    p.pressAt(4.0, slash, "/");
    p.releaseAt(4.1, slash);
    const double typed = p.typeAt(5.0, "HeLLo@[`{Z");
    std::string titleWhileEditing;
    p.callAt(typed, [&] { titleWhileEditing = p.windowTitle; });
    p.pressAt(typed + 0.2, slash, "/");
    p.releaseAt(typed + 0.3, slash);
    // After the cue (once the build on its thread has found no list) a panel names the missing
    // word list until a key is pressed.
    p.callWhen(
        typed + 0.3, [&] { return !p.tones.empty(); }, [&] { p.tapAt(p.now() + 1.0, ' '); });

    EXPECT_THROW(mainLoop(home), console::ScriptEnded); // waiting for the next key at home

    EXPECT_EQ(titleWhileEditing, windowTitle(program, lookupHint));
    EXPECT_EQ(p.windowTitle, windowTitle(program, mainHint));
    // Looked up in lower case; the field keeps the text as typed for its next opening.
    EXPECT_EQ(home.lookupText, "hello@[`{z");
    EXPECT_EQ(home.filter.editBuffer, "HeLLo@[`{Z");

    // The browser's error cue: G flat in octave 3 twice, then D sharp two octaves down.
    ASSERT_EQ(p.tones.size(), 3u);
    const double expected[] = {369.99, 369.99, 77.78};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(p.tones[i].tone.frequency, expected[i], 0.5) << "tone " << i;

    EXPECT_TRUE(fs::is_regular_file(wordlistName));
    EXPECT_EQ(fs::file_size(wordlistName), 0u);

    // The home screen is back exactly as it was before '/', and it is on the window.
    ASSERT_FALSE(before.empty());
    const uint8_t* after = console::pagePixels(geometry.screenPage);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after));
    ASSERT_EQ(p.lastFrame.pixels.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), p.lastFrame.pixels.begin()));
}

// A leading '~' makes an expression of the rest, kept as typed, and a leading '=' the letters of
// anagrams; "\~" and "\=" a word or pattern that starts with the mark; any other text is
// looked up as before.
TEST(LookupQuery, TellsAnExpressionFromAWordOrAPattern) {
    using Kind = LookupQuery::Kind;
    const struct {
        const char* typed;
        Kind kind;
        const char* text;
    } cases[] = {
        {"~.*ique", Kind::regex, ".*ique"},
        {"~\\W+", Kind::regex, "\\W+"}, // an escape's capital stays
        {"~", Kind::regex, ""},
        {"\\~tilde", Kind::word, "~tilde"},
        {"\\~*", Kind::pattern, "~*"},
        {"HELLO", Kind::word, "hello"},
        {"a~b", Kind::word, "a~b"},
        {"*ing", Kind::pattern, "*ing"},
        {"\\x", Kind::word, "\\x"},
        {"=Listen", Kind::anagram, "listen"}, // '=' first: the anagrams of the letters
        {"=", Kind::anagram, ""},
        {"\\=mc2", Kind::word, "=mc2"}, // "\=": a word that starts with '='
        {"\\=*", Kind::pattern, "=*"},
        {"a=b", Kind::word, "a=b"},
    };
    for (const auto& c : cases) {
        const LookupQuery q = readLookupText(lookupTextOf(c.typed));
        EXPECT_EQ(q.kind, c.kind) << c.typed;
        EXPECT_EQ(q.text, c.text) << c.typed;
    }
}

// The one reading of a typed text: a word as it always was, a pattern, and a corpus suffix of
// codes the legend knows.
TEST(LookupQuery, ReadsEscapesAndCorpusSuffixes) {
    using Kind = LookupQuery::Kind;
    const struct {
        const char* typed;
        Kind kind;
        const char* text;
        std::vector<std::string> corpora;
    } cases[] = {
        {"hello", Kind::word, "hello", {}},
        {"a[b", Kind::word, "a[b", {}},
        {"a\\*b", Kind::word, "a*b", {}},
        {"a\\\\b", Kind::word, "a\\b", {}},
        {"a\\xb", Kind::word, "a\\xb", {}},
        {"~.*@ahd", Kind::regex, ".*@ahd", {}}, // an expression takes no suffix
        {"c[aeiou]t", Kind::pattern, "c[aeiou]t", {}},
        {"*ique@ahd,OED", Kind::pattern, "*ique", {"AHD", "OED"}},
        {"hello@bnc", Kind::pattern, "hello", {"BNC"}},
        {"@ahd", Kind::pattern, "*", {"AHD"}},
        {"hello@xyz", Kind::word, "hello@xyz", {}},
        {"hello@ahd,", Kind::word, "hello@ahd,", {}},
        {"hello@ahd,xyz", Kind::word, "hello@ahd,xyz", {}},
        {"a\\@ahd", Kind::word, "a@ahd", {}},
        {"me@ahd@oed", Kind::pattern, "me@ahd", {"OED"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const LookupQuery r = readLookupText(lookupTextOf(c.typed));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.text, c.text);
        std::vector<uint32_t> codes;
        for (const std::string& code : c.corpora)
            codes.push_back(corpusCodeOf(code.data()));
        EXPECT_EQ(r.match.corpora, codes);
    }
}

} // namespace
