// Entry texts padded so that their characters keep the columns their bytes would.
#include "wordlist/list/character_columns.h"

#include "text/utf8.h"

std::string inByteColumns(std::string_view text) {
    std::string padded;
    appendInByteColumns(padded, text);
    return padded;
}

void appendInByteColumns(std::string& out, std::string_view text) {
    out.append(text);
    out.append(text.size() - utf8Cells(text), ' ');
}
