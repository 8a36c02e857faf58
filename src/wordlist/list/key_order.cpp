// Keys of two records compared in place, and the words for a line out of order.
#include "wordlist/list/key_order.h"

#include "text/quoted_bytes.h"

std::string keyOrderProblem(const KeyOrderBreak& order, bool keepUtf8) {
    return "line " + std::to_string(order.line) + ": expected a key from " +
           quotedBytes(order.keyBefore, 64, keepUtf8) + " (line " + std::to_string(order.line - 1) +
           ") on, found " + quotedBytes(order.key, 64, keepUtf8);
}

std::string keyOrderWarning(const KeyOrderBreak& order, const std::string& listShown,
                            bool keepUtf8) {
    return (listShown.empty() ? "" : listShown + ": ") + keyOrderProblem(order, keepUtf8) +
           ": the list is not sorted by key, so a lookup may land away from its word (see: "
           "tarvolique-index check)";
}
