#include "browse/entry_row.h"

#include <algorithm>

#include "browse/browse_state.h"
#include "wordlist/list/character_columns.h"

std::string entryRow(std::string_view text, std::string_view corpus) {
    // The text takes as many cells as it has bytes; the name fills the rest of the row.
    const size_t width = size_t(pageRowWidth) - std::min(text.size(), size_t(pageRowWidth));
    const std::string_view name = corpus.substr(0, width);
    std::string line;
    line.reserve(size_t(pageRowWidth) * 2); // one allocation for the row, whatever its bytes
    appendInByteColumns(line, text);
    line.append(name);
    line.append(width - name.size(), ' ');
    return line;
}
