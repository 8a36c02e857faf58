// How a viewer's worker thread stands back for the user: its reads wait behind the program's own
// (a page of rows read while an index is being made) and, for work nobody waits for, its
// processor time too. Threads the worker starts afterwards inherit both.
#pragma once

// The disk's idle class for the calling thread: its reads go when no one else's wait.
void yieldDiskToOthers();

// The scheduler's idle class and the disk's idle class for the calling thread.
void yieldProcessorAndDiskToOthers();
