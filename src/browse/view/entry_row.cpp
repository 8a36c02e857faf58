// Forming a page row from an entry's record and the corpus legend.
#include "browse/view/entry_row.h"

#include <algorithm>

#include "browse/view/browse_state.h"
#include "wordlist/list/character_columns.h"

std::string entryRow(std::string_view text, std::string_view corpus) {
    // The text takes as many cells as it has bytes; the name fills the rest of the row, cut
    // before a character that would pass its end (a code no corpus has may be any bytes).
    const size_t width = size_t(pageRowWidth) - std::min(text.size(), size_t(pageRowWidth));
    std::string line;
    line.reserve(size_t(pageRowWidth) * 2); // one allocation for the row, whatever its bytes
    appendInByteColumns(line, text);
    appendInCells(line, corpus, width);
    return line;
}
