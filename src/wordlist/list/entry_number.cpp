// Entry numbers and counts with their digits grouped, as the counter shows them.
#include "wordlist/list/entry_number.h"

#include <string_view>

namespace {

std::string groupedDigits(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

std::string groupedCount(int64_t n) {
    return groupedDigits(n < 0 ? 0 : uint64_t(n));
}

std::string formatEntryNumber(EntryNumber n) {
    // Digits without sign; the magnitude of the most negative number still fits unsigned.
    const std::string grouped = groupedDigits(n < 0 ? 0 - uint64_t(n) : uint64_t(n));
    static constexpr std::string_view counterTemplate = "0,000,000,000";
    if (grouped.size() >= counterTemplate.size())
        return grouped.substr(grouped.size() - counterTemplate.size());
    return std::string(counterTemplate.substr(0, counterTemplate.size() - grouped.size())) +
           grouped;
}
