// What a lookup shows when there is nothing to browse: after the error cue, a panel that says why,
// in the system's words where it has them, and names the file and the folder it was looked for in.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "browse/panels/message_panel.h"
#include "browse/view/index_preparation.h"
#include "console/console.h"
#include "wordlist/list/wordlist_files.h"

namespace {

std::string wordlistProblem(const PreparedIndex& prepared) {
    if (!prepared.wordlistWasMissing)
        return "The word list cannot be used: " + prepared.reason + ".";
    if (prepared.emptyWordlistLeft)
        return "The word list was not found; an empty file of its name is left in its place.";
    return "The word list was not found.";
}

// What the user can do about a limit of the system the reason names; empty for another reason.
std::string limitAdvice(const std::string& reason) {
    const auto is = [&](int error) { return reason.ends_with(std::strerror(error)); };
    if (is(EMFILE)) return "Let the program open more files (ulimit -n), and look up again.";
    if (is(ENFILE)) return "The system has too many files open: close some, and look up again.";
    if (is(ENOMEM) || reason.starts_with("cannot start a thread"))
        return "Give the program more memory (ulimit -v), or close other programs, and look up "
               "again.";
    return {};
}

// What the user can do about an index that cannot be written, by the reason: room on the disk
// helps only when room is what is missing.
std::string notBuiltAdvice(const std::string& reason) {
    const auto is = [&](int error) { return reason == std::strerror(error); };
    if (is(EROFS))
        return "The disk is read-only: copy the word list to a folder that can be written.";
    if (is(EACCES) || is(EPERM)) return "Let the folder be written, and look up again.";
    if (reason.starts_with("a dangling link"))
        return "Make the folder the link points into, or remove the link, and look up again.";
    if (reason.starts_with("a link"))
        return "Remove the link, or make it yourself, and look up again.";
    if (const std::string limit = limitAdvice(reason); !limit.empty()) return limit;
    if (is(EIO)) return "The disk reports an error: have it checked, and look up again.";
    return "Make room on the disk, and look up again.";
}

// The folder as a shell takes it: quoted when it holds anything but the plain characters.
std::string shellWord(const std::string& text) {
    const bool plain =
        !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "abcdefghijklmnopqrstuvwxyz"
                                                "0123456789_./+-") == std::string::npos;
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

PreparedIndex prepareIndexOrExplain(IndexBuildSlot* slot, bool browseWhileBuilding) {
    const PreparedIndex prepared = prepareIndex(slot, browseWhileBuilding);
    explainUnpreparedIndex(prepared);
    return prepared;
}

void explainUnpreparedIndex(const PreparedIndex& prepared) {
    const std::string folder = "In folder:  " + console::currentDirectory();
    const std::string index = "Looked for: " + std::string(lineIndexName);
    const char* const goBack = "Press a key to go back.";
    switch (prepared.state) {
    case IndexState::noWordList: {
        std::vector<std::string> lines = {wordlistProblem(prepared),
                                          "Looked for: " + std::string(wordlistName), folder};
        // A limit of the system is what to mend first; otherwise how a list is made.
        if (const std::string limit = limitAdvice(prepared.reason); !limit.empty())
            lines.push_back(limit);
        else
            lines.push_back("Make it from a file of words: tarvolique-index import words.txt " +
                            shellWord(console::currentDirectory()));
        lines.push_back(goBack);
        showMessagePanel("No word list to look up", lines);
        break;
    }
    case IndexState::noWholeRecord:
        showMessagePanel("The line index holds no entry",
                         {"The line index holds not one whole record of 47 bytes.", index, folder,
                          "Remove it, or replace the word list, to have it built again.", goBack});
        break;
    case IndexState::indexUnreadable:
        showMessagePanel(
            "The line index cannot be read",
            {"The line index cannot be read: " + prepared.reason + ".", index, folder, goBack});
        break;
    case IndexState::notBuilt: {
        std::vector<std::string> lines = {
            "The line index cannot be written: " + prepared.reason + ".", index, folder};
        // The file in the way is named with whose it is: it is not this list's, whatever it holds.
        if (!prepared.foreignIndex.empty())
            lines.push_back("The line index there " + prepared.foreignIndex + ".");
        lines.push_back(notBuiltAdvice(prepared.reason));
        lines.push_back(goBack);
        showMessagePanel("The line index cannot be built", lines);
        break;
    }
    case IndexState::listChanged:
        showMessagePanel("The word list changed",
                         {"The word list changed while its index was built; no index was kept.",
                          "Looked for: " + std::string(wordlistName), folder,
                          "Look up again once the list is complete, to build it anew.", goBack});
        break;
    default:
        break;
    }
}
