// The entry counter on the browse panel's bottom edge.
#pragma once

#include "wordlist/list/records.h"

// Draws "[ Entry: " + counter + " ]" at row 38, column 101.
void drawEntryPanel(EntryNumber n);
