/*
 * Groups a number's digits by threes and lays them over the right end of a zero template, so
 * 1234567 becomes 0,001,234,567.
 */
#include "wordlist/entry_number.h"

#include <string_view>

std::string formatEntryNumber(EntryNumber n) {
    // Digits without sign; the magnitude of the most negative number still fits unsigned.
    uint64_t magnitude = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    std::string digits = std::to_string(magnitude);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    static constexpr std::string_view counterTemplate = "0,000,000,000";
    // Leading digits are lost here: 12345678901 groups to 14 bytes and comes out as 2,345,678,901.
    if (grouped.size() >= counterTemplate.size())
        return grouped.substr(grouped.size() - counterTemplate.size());
    return std::string(counterTemplate.substr(0, counterTemplate.size() - grouped.size())) +
           grouped;
}
