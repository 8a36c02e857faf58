// Giving a large file's disk space back without making anyone wait for it. Freeing the blocks of
// a file of many gigabytes takes the file system seconds; the file's name goes at once, and its
// blocks go on a thread of their own.
#pragma once

// Takes over `fd`, an open file whose name is already removed: its length is cut down in steps,
// then it is closed, on a thread of its own. A descriptor below 0 is ignored.
void releaseInBackground(int fd);

// Waits until every file handed to releaseInBackground is gone. Every way out of the program
// calls this (it also runs when the program ends through exit or a return from main).
void finishBackgroundRemovals();
