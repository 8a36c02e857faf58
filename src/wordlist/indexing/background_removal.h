// Giving a large file's disk space back without making anyone wait for it. Freeing the blocks of
// a file of many gigabytes takes the file system seconds; the file's name goes at once, and its
// blocks go on a thread of their own. A stopped build that is still winding down (a write held up
// by a slow disk) may be handed over here too, so that whoever stopped it need not wait.
#pragma once

#include <thread>

// Takes over `fd`, an open file whose name is already removed: its length is cut down in steps,
// then it is closed, on a thread of its own. A descriptor below 0 is ignored.
void releaseInBackground(int fd);

// Takes over a running thread that was told to stop and cleans up after itself: it is waited for
// with the releases. Must not be the calling thread.
void finishInBackground(std::thread thread);

// Waits until every release and thread handed over before this call is done, from any thread,
// those handed over among them included (they are never waited for by themselves, and those
// handed over later are not waited for). A new build calls it, so that a stopped one's file is gone
// and its space back before it starts.
void waitForEarlierBackgroundWork();

// Waits until every file handed to releaseInBackground is gone and every thread handed over has
// ended. It also runs when the program ends through exit or a return from main; never from a
// thread that was handed over.
void finishBackgroundRemovals();

// The same, for at most `seconds`: true when everything has ended. Every way out of the viewer
// calls this, so that no worker stuck in a read (a disk that stopped answering) holds the program
// open. On false the caller ends the process with _Exit (an exit would wait for the rest): a
// build's temporary file left then is a stale one, removed by the next command in its folder.
bool finishBackgroundRemovalsWithin(double seconds);
