// Finding the word list and its indexes in the folder a command is given.
#include "list_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "output.h"

namespace index_tool {

// Must come before the functions below that open files by bare name, since those names resolve in
// the current folder. The change holds for the whole process, so a relative folder entered twice
// would be looked for inside itself.
bool ListFiles::enter() const {
    if (!dir_.empty() && ::chdir(dir_.c_str()) != 0) {
        failOn(dir_, errno);
        return false;
    }
    // What a killed build of either index left goes first, whatever the command.
    removeStalePartialIndexes(lineIndexName);
    removeStalePartialIndexes(ngramIndexPathFor(lineIndexName));
    return true;
}

std::string ListFiles::list() const {
    return shown(wordlistName);
}

std::string ListFiles::index() const {
    return shown(lineIndexName);
}

namespace {

// The folder as a shell word: as it is when it holds only characters no shell reads, else
// between single quotes.
std::string shellWord(const std::string& text) {
    const bool plain =
        !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "abcdefghijklmnopqrstuvwxyz"
                                                "0123456789_./+-,:=@%") == std::string::npos;
    // A leading '-' would make the folder read as an option, so it is quoted with "./" in front:
    // -x becomes './-x'. Inside the quotes, a single quote closes them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'. An empty text gives ''.
    if (plain && text[0] != '-') return text;
    std::string word = text[0] == '-' ? "'./" : "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

} // namespace

std::string ListFiles::command(std::string_view words) const {
    std::string text = "tarvolique-index ";
    text += words;
    if (!dir_.empty()) {
        text += ' ';
        text += shellWord(dir_);
    }
    return text;
}

// Puts the folder just before the parenthesis that closes each hint: with the folder "my lists",
// "(see: tarvolique-index build)" becomes "(see: tarvolique-index build 'my lists')".
std::string ListFiles::withDirInHints(std::string message) const {
    if (dir_.empty()) return message;
    std::string dir = " ";
    dir += shellWord(dir_);
    for (const std::string_view lead : {"with: tarvolique-index ", "see: tarvolique-index "}) {
        for (size_t at = message.find(lead); at != std::string::npos; at = message.find(lead, at)) {
            const size_t close = message.find(')', at);
            // Without a closing parenthesis after this hint there is none after a later one
            // either, so this lead is done.
            if (close == std::string::npos) break;
            message.insert(close, dir);
            // The search goes on behind the inserted folder, so text inside the folder's name is
            // not taken for another hint of the same lead.
            at = close + dir.size();
        }
    }
    return message;
}

std::string ListFiles::shown(const char* name) const {
    return dir_.empty() ? std::string(name) : (std::filesystem::path(dir_) / name).string();
}

std::string readProblem(const char* path, bool* missing) {
    std::string why;
    FileDescriptor fd = openRegularFile(path, why);
    // presenceError looks at the link itself, so a link to nothing is not reported as missing, nor
    // is a name that fails for another reason than ENOENT.
    if (missing) *missing = !fd.isOpen() && presenceError(path) == ENOENT;
    return why;
}

std::FILE* openForReading(const char* path, std::string& why) {
    FileDescriptor fd = openRegularFile(path, why);
    if (!fd.isOpen()) return nullptr;
    std::FILE* file = ::fdopen(fd.get(), "rb");
    if (!file) {
        why = std::strerror(errno);
        return nullptr;
    }
    // The stream now owns the descriptor and fclose will close it; keeping it in fd as well would
    // close it under the stream.
    fd.release();
    return file;
}

int checkUsableIndex(const ListFiles& files, int64_t& count) {
    bool missing = false;
    if (const std::string why = readProblem(lineIndexName, &missing); !why.empty())
        return failWith(files.index(), why,
                        missing ? "build it with: " + files.command("build") : "");
    const IndexStanding standing = indexStanding(wordlistName, lineIndexName);
    // Asked before the general mismatch below, whose message speaks of a word list beside the
    // index and would be wrong when none is there.
    if (standing == IndexStanding::foreign && presenceError(wordlistName) == ENOENT)
        return failWith(files.index(), "not used" + standingDetail(wordlistName, lineIndexName),
                        "build it from its word list with: " + files.command("build --force"));
    if (notTheListsIndex(standing))
        return failWith(files.index(),
                        "not built from the word list " + files.list() + " beside it" +
                            standingDetail(wordlistName, lineIndexName),
                        "rebuild it with: " + files.command("build --force"));
    // The division drops an unfinished record at the end: 100 bytes hold 2 records of 47. A size
    // of -1 gives 0, so a file that cannot be measured is refused below as well.
    count = fileSize(lineIndexName) / recordLength;
    if (count < 1)
        return failWith(files.index(), "holds no whole 47-byte record",
                        "build it again with: " + files.command("build --force"));
    return 0;
}

int chooseEntrySource(const ListFiles& files, EntrySource& source, int64_t& count) {
    source = EntrySource::index;
    // Only ENOENT lets the word list stand in. Anything else at the index's name, even a link to
    // nothing, goes through checkUsableIndex, so a broken index is reported instead of being
    // passed over in silence.
    if (presenceError(lineIndexName) != ENOENT) return checkUsableIndex(files, count);
    if (const std::string why = readProblem(wordlistName); !why.empty())
        return failWith(files.list(), why);
    if (fileSize(wordlistName) == 0) return fail(files.list() + ": the word list is empty");
    source = EntrySource::list;
    // Not the list's number of entries: that is known only once its lines have been read.
    count = 0;
    return 0;
}

void noteMissingIndex(const ListFiles& files) {
    // The status fail gives is dropped, as this is a note and the command goes on.
    fail(files.index() +
         ": no line index yet, so the word list itself was read; the index makes "
         "the next run faster (build it with: " +
         files.command("build") + ")");
}

std::string withFolder(const std::string& message, const std::string& shownList) {
    const std::string_view name = wordlistName;
    // A bare name has no folder to add, and the message stays as it is.
    if (shownList.size() <= name.size() || !shownList.ends_with(name)) return message;
    const std::string folder = shownList.substr(0, shownList.size() - name.size());
    std::string out;
    size_t from = 0;
    for (size_t at = message.find(name); at != std::string::npos;
         at = message.find(name, at + name.size())) {
        // A name that stands alone (not the end of a longer path) is one the library opened here.
        const bool alone = at == 0 || message[at - 1] == ' ' || message[at - 1] == '(';
        // Copies up to the name but not the name itself, which the next turn or the final substr
        // adds. With the folder "lists/", a name after a space or '(' gains it, while one after
        // '/' is already part of a path and stays.
        out.append(message, from, at - from);
        if (alone) out += folder;
        from = at;
    }
    return out + message.substr(from);
}

int presenceError(const char* path) {
    struct stat st;
    // lstat does not follow links, so a link to nothing counts as present; presentThroughLinks
    // answers the other way.
    return ::lstat(path, &st) == 0 ? 0 : errno;
}

int64_t fileSize(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 ? int64_t(st.st_size) : -1;
}

int writableFolderError(const char* path) {
    // A link at the name is kept: the file is written in the folder of the file it points to.
    const std::filesystem::path written = linkTarget(path);
    if (written.empty()) return ELOOP; // told by unbuildableLink first
    // A target that is a bare file name has no parent path and lies in the current folder.
    const std::string folder = written.has_parent_path() ? written.parent_path().string() : ".";
    // Only the folder's write permission is asked; a file already at the name is not tested.
    return ::access(folder.c_str(), W_OK) == 0 ? 0 : errno;
}

std::string unbuildableLink(const char* path) {
    const std::string dangling = danglingLinkProblem(path);
    std::string refused;
    // An empty path means the link is not followed, with the reason in refused. The text for ELOOP
    // is told apart to describe the loop in words.
    const std::filesystem::path written = linkTarget(path, &refused);
    struct stat st;
    if (written.empty())
        return refused == std::strerror(ELOOP)
                   ? "a chain of links that does not end (" + refused + ")"
                   : refused;
    if (dangling.empty()) return {};
    const std::string folder = written.has_parent_path() ? written.parent_path().string() : ".";
    // A link to a missing file is no obstacle while its folder exists, since the file can be made
    // there. With a link to data/x, only a missing data is a problem.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return dangling + ", in a folder that is not there (" + folder + ")";
}

bool presentThroughLinks(const char* path) {
    struct stat st;
    // False for a link to nothing, and also when stat fails for another reason, such as a folder
    // that may not be searched.
    return ::stat(path, &st) == 0;
}

} // namespace index_tool
