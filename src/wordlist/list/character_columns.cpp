// Entry texts padded so that their characters keep the columns their bytes would.
#include "wordlist/list/character_columns.h"

#include "text/utf8.h"

std::string inByteColumns(std::string_view text) {
    std::string padded;
    appendInByteColumns(padded, text);
    return padded;
}

void appendInByteColumns(std::string& out, std::string_view text) {
    // No character takes more cells than it has bytes: a wide one has at least three.
    out.append(text);
    out.append(text.size() - utf8Cells(text), ' ');
}

void appendInCells(std::string& out, std::string_view text, size_t cells) {
    size_t used = 0, at = 0;
    while (at < text.size()) {
        const Utf8Char c = utf8CharAt(text, at);
        if (used + cellsOf(c) > cells) break;
        used += cellsOf(c);
        at += c.length;
    }
    out.append(text.substr(0, at));
    out.append(cells - used, ' ');
}
