// The text of one page row: the entry, then the name of its corpus.
#pragma once

#include <string>
#include <string_view>

// The entry text (followed by the cells its UTF-8 characters save, so the name stands where it
// stands on every row), then the corpus name padded or cut so the row takes pageRowWidth cells.
// Print it with printUtf8.
std::string entryRow(std::string_view text, std::string_view corpus);
