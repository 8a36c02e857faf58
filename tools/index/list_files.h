// Where a command finds the word list and its line index: the folder the user named (or the
// current one), entered as the viewer would run in it, and the files' names as the user sees
// them in messages.
#pragma once

#include <cstdint>
#include <string>

#include "wordlist/wordlist_files.h"

namespace index_tool {

class ListFiles {
  public:
    // `dir` empty: the current folder.
    explicit ListFiles(std::string dir) : dir_(std::move(dir)) {}
    // Makes the folder the current one; says why not on standard error.
    bool enter() const;
    // The names for messages: "DIR/NAME", or the bare name without a DIR.
    std::string list() const;
    std::string index() const;
    std::string folder() const { return dir_.empty() ? "." : dir_; }

  private:
    std::string shown(const char* name) const;
    std::string dir_;
};

// 0 when `path` can be opened for reading as a file; otherwise the errno that says why not
// (EISDIR for a folder).
int readableFileError(const char* path);
// 0 when something, of any kind, is at `path`; otherwise the errno of lstat.
int presenceError(const char* path);
// The size of the file at `path`, -1 when it cannot be read.
int64_t fileSize(const char* path);
// 0 when files can be made in the current folder; otherwise the errno that says why not.
int writableFolderError();

} // namespace index_tool
