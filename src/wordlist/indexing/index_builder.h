// The one pass that turns a word list into its line index. The viewer runs it when the index is
// missing; tarvolique-index runs the same code from a terminal.
//
// Threads: a build runs on its caller's thread (and a writer thread of its own). The list of the
// temporary files this process's builds are writing (OwnPartialName) is the process's own, under
// one mutex: a build adds and drops its entry, and any thread may remove the names of the entries
// of an index (removeOwnPartialNames) while the build runs; the build then finds its name gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

#include "wordlist/list/key_order.h"

class EntryOffsets;
class ReadArbiter;

struct IndexBuildResult {
    bool ok = false;
    int64_t records = 0;       // records written (the entry count) when ok
    bool cancelled = false;    // stopped on request; nothing is left behind
    bool listUnusable = false; // the word list could not be opened or read, or is empty
    bool listChanged = false;  // the list was changed, cut or replaced while it was read: an
                               // index of what it held then is no index of it, and none is kept
    std::string error;         // why not, when not ok: names the file and the reason
    std::string reason;        // the same reason without the file's name ("No space left on
                               // device"): the word list's when listUnusable, else the index's
    KeyOrderBreak outOfOrder;  // when ok: the first line whose key is below the one before it
};

// What a build says when the list changed under it (the reason of a listChanged result).
inline constexpr const char* listChangedWhileBuilt =
    "the word list changed while its index was built";

// Called now and then with the bytes of the word list consumed so far and its length.
using IndexBuildProgress = std::function<void(int64_t bytesRead, int64_t totalBytes)>;

// Builds indexPath from wordlistPath. The records go to a temporary file beside indexPath that
// takes the final name only once every byte is written, so an interrupted, failed or cancelled
// build never leaves a short index under the final name. `cancel`, when given, is looked at
// before every block of the list; once it is set the build stops and removes its file (a signal
// handler may set it). Only a regular file is read as the list. Before the rename the list must
// still be the file it was when the build began (device, inode, size, modification and change
// times), every byte of it read and a record written for every line; otherwise the result is
// listChanged. A link at indexPath is followed only as linkTarget allows, and the rename is
// made only over what replaceProblem allows. Never throws: a thread or memory
// that cannot be had fails the build like a write error. The progress reaches the list's length
// only once the index is in place. Every record's key is held to the one before it: the first
// line out of order is told in the result (the index is built all the same). `offsets`, when given,
// is marked after every block of the list with the entries that start before the line the block
// ended in, and at the end with them all. `turns`, when given, is asked before every block read
// and every block written: the reads of someone waiting go first.
IndexBuildResult buildLineIndex(const std::string& wordlistPath, const std::string& indexPath,
                                const IndexBuildProgress& progress = {},
                                const std::atomic<bool>* cancel = nullptr,
                                EntryOffsets* offsets = nullptr, ReadArbiter* turns = nullptr);

// The temporary name this process builds indexPath under first; when that name is taken (a
// file planted there, another build of this process), a name with a further number is used.
std::string partialIndexName(const std::string& indexPath);

// Removes the temporary files of indexPath that no running build holds: a build holds a lock on
// its file for as long as it runs, so whatever became of its process (killed, the power lost, its
// number given to another process) the file is known to be left over once the lock is free.
// Every command that finds or reads indexPath calls it first.
void removeStalePartialIndexes(const std::string& indexPath);

// Creates a new temporary file for indexPath (O_EXCL, no link followed, mode 0600, a taken name
// passed over), for reading and writing, and locks it for as long as the descriptor, or a
// duplicate of it, stays open: the lock tells every other program that a build is writing it.
// The file's name goes to `made` (the last name tried on failure). -1 with errno on failure.
int createLockedPartial(const std::string& indexPath, std::string& made);

// Gives a finished temporary file, made 0600, the mode a file the user creates has (0666 less
// the umask), as it is about to take the index's name. 0, or the errno of the failure.
int givePublishedMode(int fd);

// Whether a running build, of this process or another, is writing a temporary file of indexPath.
bool partialIndexBeingWritten(const std::string& indexPath);

// A temporary file this process's build is writing for the index it was asked for (`indexPath`,
// as the caller named it, a link at it not followed), listed from the file's creation until the
// object ends. Whoever cancels the build removes the name through removeOwnPartialNames at once,
// before the build's thread (which a slow disk or a busy processor may hold up) notices: however
// soon the process ends after, no name is left.
class OwnPartialName {
  public:
    OwnPartialName(std::string indexPath, std::string partialPath, int fd);
    ~OwnPartialName();
    OwnPartialName(const OwnPartialName&) = delete;
    OwnPartialName& operator=(const OwnPartialName&) = delete;

  private:
    uint64_t number_;
};

// Removes the names of the temporary files this process's builds of indexPath are writing, each
// only while the name is still the file the build made. Any thread may call it.
void removeOwnPartialNames(const std::string& indexPath);

// A file size limit (ulimit -f) ends a process with SIGXFSZ in the middle of a write, leaving
// the temporary file behind; ignored, the write fails with EFBIG and the build cleans up and
// says so. Programs that build call it once at start.
void ignoreFileSizeSignal();
