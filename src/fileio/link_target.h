// Where a file written under a name really goes: a symbolic link at the name (a large index kept on
// another disk) is kept, and the file is written beside the file it points to, then renamed there.
// Only links the user made are followed so: in a folder others may write (/tmp), a link someone
// else planted would make the build replace a file of the user's anywhere.
#pragma once

#include <string>

struct stat;

// The path a new file for `path` is written to: `path` itself when it is no symbolic link, else
// the end of its chain of links (a relative target read from the link's own folder), which need
// not exist yet. Every link of the chain must be owned by the user running the program or by root,
// and the file it ends at must be missing or a regular file of that user. Empty when not, or when
// the chain does not end (a loop, or more than 40 links); `problem`, when given, then says why
// ("a link of alice (uid 1001), not yours or root's: ..."), for a message that names `path`.
std::string linkTarget(const std::string& path, std::string* problem = nullptr);

// Whether a finished file may now be renamed over `target` (looked at without following a link):
// nothing is there, or a regular file of the running user, or still the very file `atStart`
// (lstat of the target when the work began; null when nothing was there). Empty when it may;
// otherwise why not, naming the file and its owner.
std::string replaceProblem(const std::string& target, const struct stat* atStart);
