/*
 * Adds one space per byte beyond the text's cells: "é" gains one.
 */
#include "wordlist/character_columns.h"

#include "text/utf8.h"

std::string inByteColumns(std::string_view text) {
    std::string padded(text);
    padded.append(text.size() - utf8Cells(text), ' ');
    return padded;
}
