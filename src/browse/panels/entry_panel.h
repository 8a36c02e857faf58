// The entry counter on the browse panel's bottom edge.
#pragma once

#include "wordlist/list/records.h"

// Draws "[ Entry: " + counter + " ]" at row 38, column 101.
void drawEntryPanel(EntryNumber n);

// What the counter shows for an entry the index build has not counted yet.
inline constexpr const char* uncountedEntry = " not counted ";

// Draws the counter for an entry whose number is 0 while not known: then uncountedEntry.
void drawEntryPanelOrUncounted(EntryNumber n);
