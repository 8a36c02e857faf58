// Where a command finds the word list and its line index: the folder the user named (or the
// current one), entered as the viewer would run in it, and the files' names as the user sees
// them in messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "wordlist_access.h"

namespace index_tool {

class ListFiles {
  public:
    // `dir` empty: the current folder.
    explicit ListFiles(std::string dir) : dir_(std::move(dir)) {}
    // Makes the folder the current one, and removes the temporary files that builds no longer
    // running left beside the index; says why not on standard error.
    bool enter() const;
    // The names for messages: "DIR/NAME", or the bare name without a DIR.
    std::string list() const;
    std::string index() const;
    std::string folder() const { return dir_.empty() ? "." : dir_; }
    // A command of this program for the same folder, as a hint to type: "tarvolique-index
    // build --force DIR" (DIR quoted for the shell when it needs to be), without DIR when none
    // was given.
    std::string command(std::string_view words) const;
    // A message whose hints ("(... with: tarvolique-index WORDS)", "(see: ...)") name a command
    // of this program, with DIR added to each.
    std::string withDirInHints(std::string message) const;

  private:
    std::string shown(const char* name) const;
    std::string dir_;
};

// Why `path` cannot be read as a file: empty when it can, else the system's text, "Is a
// directory" or "not a regular file" (a FIFO or a device is refused without waiting on it).
// `missing`, when given, tells whether nothing is there.
std::string readProblem(const char* path, bool* missing = nullptr);
// `path` open for reading in the same way, or null with the reason in `why`.
std::FILE* openForReading(const char* path, std::string& why);
// For the commands that read the index (find, grep): the line index of the current folder is a
// file with at least one whole record and belongs to the word list beside it (or stands alone).
// Otherwise says why, naming the files as `files` shows them, and gives 2; else 0, with the
// number of whole records in `count`.
int checkUsableIndex(const ListFiles& files, int64_t& count);
// Where find and grep take the entries from: the line index when there is one (held to
// checkUsableIndex), else the word list itself, read as the viewer's browser reads it before its
// index is built.
enum class EntrySource { index, list };
// checkUsableIndex, except that with nothing at the index's name the word list beside it serves
// when it can be read and is not empty: `source` is then EntrySource::list. Without either, the
// message names the word list. Gives 0 or the exit status of the failure told.
int chooseEntrySource(const ListFiles& files, EntrySource& source, int64_t& count);
// Says once, on standard error, that the list was read without its index, which would make the
// next run faster, and how to build it.
void noteMissingIndex(const ListFiles& files);
// A message of the library, which names the files as opened in the list's folder, with every
// such name shown with the folder as the user gave it (`shownList`: the word list's name as
// shown, ListFiles::list()).
std::string withFolder(const std::string& message, const std::string& shownList);
// 0 when something, of any kind, is at `path`; otherwise the errno of lstat.
int presenceError(const char* path);
// The size of the file at `path`, -1 when it cannot be read.
int64_t fileSize(const char* path);
// 0 when a file can be written at `path` (in the folder a link there points into); otherwise the
// errno that says why not.
int writableFolderError(const char* path);
// Why nothing can be built at `path` when it is a link that leads nowhere a file can be made (a
// loop, or a missing folder) or that is not followed (another user's, or to a file that is not
// the user's own regular file: linkTarget); empty otherwise.
std::string unbuildableLink(const char* path);
// Whether a file is there at `path`, links followed: a link to nothing is no file to keep.
bool presentThroughLinks(const char* path);

} // namespace index_tool
