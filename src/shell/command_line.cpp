// Parsing the viewer's arguments and printing its help and version.
#include "shell/command_line.h"

// Turns the arguments into one action by a single pass from left to right, and holds the text that
// the help action stands for. The first help, version or wrong argument ends the pass, so order
// matters: "--help --bogus" asks for help, while "--bogus --help" is a usage error. A folder is
// only recorded here; whether it exists is not checked.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Only the first "--" is consumed. After it each argument counts as a folder, so "--
        // --help" names a folder called "--help".
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            // A fresh value is returned, so a folder read earlier is dropped.
            return {CommandLine::Action::help, {}, {}};
        } else if (!optionsEnded && arg == "--version") {
            return {CommandLine::Action::version, {}, {}};
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // The size test lets a lone "-" through as a folder name. Options match whole
            // arguments only, so "-hx" ends up here as unknown.
            line.action = CommandLine::Action::usageError;
            line.error = "unknown option " + std::string(arg);
            return line;
        } else if (line.dir) {
            // The test above asks whether a folder was given, not whether its text is non-empty:
            // an empty first argument already takes the one place. The first folder stays in dir
            // beside the error.
            line.action = CommandLine::Action::usageError;
            line.error = "one folder at most";
            return line;
        } else {
            line.dir = std::string(arg);
        }
    }
    // The action is still run here. Without an argument dir stays unset, which chooseListFolder
    // takes as leave to pick the folder itself.
    return line;
}

std::string_view helpText() {
    // A raw string, so the backslashes and quotes of the pattern examples print as written; the
    // text must not contain a closing parenthesis directly followed by a double quote, which would
    // end it. The literal lives for the whole run, so the returned view stays valid.
    return R"(usage: tarvolique [--help | --version] [--] [DIR]
A full-screen, keyboard-only viewer for one huge sorted English word list.

It runs in DIR, or without it in the current folder when that holds the word
list or the two font files, else in $XDG_DATA_HOME/tarvolique (by default
~/.local/share/tarvolique, made when missing). There it reads the word list
  Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted
and keeps its line index (the same name and .ind), built at the first lookup.
Make the list from a file of words: tarvolique-index import words.txt DIR
Fonts: MxPlus_ToshibaTxL2_8x16.ttf and Px437_Cordata_PPC-400.ttf from that
folder, else the installed ones, else the system's monospace font.

Options:
  -h, --help     print this help and exit
      --version  print the version and exit
      --         end of options: what follows is DIR

Home screen:
  D U L R      pan down, up, left, right    H           back to the top-left
  1 to 9       the pan step in pixels       G           sepia colours
  /            look a word up               Q           quit
  Alt+Enter    full screen on and off (everywhere)

Filter panel: press and release /, type the text (at most 100 characters,
accents included), press and release / again to look it up.
  Left Right   move the cursor              Home End    start, end of text
  Backspace    delete before the cursor     Del         delete at the cursor
  Esc          empty the field              / again     look the text up
  Ctrl+V       paste the clipboard's first line at the cursor
  Wildcards: '*' any characters or none, '#' exactly one character,
  [abc] [a-z] [^aeiou] one character from (not from) the set: c[aeiou]t##.
  A '[' that no ']' closes is a character; '\' makes one of *#[]\@~ literal.
  A suffix @CODE,CODE keeps those corpora's entries only: *ique@AHD,OED.
  Anagrams: '=' first, then letters, '#' a blank: =listen shows silent, tinsel
  and every word of those letters; \= looks up a word that begins with '='.
  Expressions: '~' first, then a regular expression over the whole word
  (RE2): ~.*[^aeiou]ing; \~ looks up a word that begins with '~'.

Browser:
  Up Down      one entry                    PgUp PgDn   one page of 28
  Home End     the first, the last entry    F3          wake it up
  F2           a pattern's entries by corpus (Esc closes the panel)
  Ctrl+C       copy the current word        Ctrl+Shift+C  copy the page's words
  Esc, held    back to the home screen

Exit status: 0 after Q or closing the window, 1 when DIR cannot be entered or
made, 2 on wrong usage. See tarvolique(1) and tarvolique-index(1).
)";
}
