// The word list's findings, kept per list and told on the browser's inner frame.
#include "browse/view/list_warning_label.h"

#include <sys/stat.h>

#include "browse/view/browser.h"
#include "console/console.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/list/wordlist_files.h"

namespace {

// Keeps what was found wrong with the word list, words it as one line and draws that line. Each
// call of currentFindings looks at the file's status, but the first lines are read again only when
// that shows another list. The wording is empty when there is nothing to tell, and drawing then
// leaves the frame alone.
constexpr int64_t labelRow = browsePanelBottom - 1; // the inner frame's bottom edge
constexpr int64_t labelColumn = browsePanelLeft + 3;
constexpr int64_t captionColour = 15, textColour = 14;
const std::string caption = "[ Warning: ";

// A file renamed over the list differs in inode even when size and time agree.
bool sameList(const ListFindings& f, const struct stat& st) {
    return f.size == int64_t(st.st_size) && f.device == uint64_t(st.st_dev) &&
           f.inode == uint64_t(st.st_ino) && f.modifiedSeconds == int64_t(st.st_mtim.tv_sec) &&
           f.modifiedNanoseconds == int64_t(st.st_mtim.tv_nsec);
}

} // namespace

ListFindings& currentFindings(IndexBuildSlot& slot) {
    ListFindings& f = slot.findings;
    struct stat st;
    if (::stat(wordlistName, &st) != 0 || !S_ISREG(st.st_mode)) {
        f = {}; // no list: nothing to tell of it
        return f;
    }
    if (f.looked && sameList(f, st)) return f;
    // The line out of order goes too, as it belonged to the earlier list. The identity comes from
    // before the reading, so a later change to it makes the next call look again.
    f = {};
    f.device = uint64_t(st.st_dev);
    f.inode = uint64_t(st.st_ino);
    f.size = int64_t(st.st_size);
    f.modifiedSeconds = int64_t(st.st_mtim.tv_sec);
    f.modifiedNanoseconds = int64_t(st.st_mtim.tv_nsec);
    f.layout = lookAtFirstLines(wordlistName, true);
    f.looked = true;
    return f;
}

std::string listWarningLabel(const ListFindings& f) {
    std::string found;
    if (f.layout.wrong > 0)
        found = std::to_string(f.layout.wrong) + " of the first " + std::to_string(f.layout.looked) +
                (f.layout.looked == 1 ? " line" : " lines") + " not in the layout";
    if (f.outOfOrder.found())
        found += (found.empty() ? "line " : ", line ") + groupedCount(f.outOfOrder.line) +
                 " out of key order";
    if (found.empty()) return {};
    std::string label = caption + found + ": lookups may land wrong";
    const std::string hint = " (tarvolique-index check)";
    // The 2 is for the closing " ]". The header's example has 101 characters, and 101 + 25 + 2 =
    // 128 is over 116, so its hint is dropped.
    if (label.size() + hint.size() + 2 <= size_t(listWarningWidth)) label += hint;
    return label + " ]";
}

void drawListWarningLabel(const std::string& label) {
    if (label.empty()) return;
    console::locate(labelRow, labelColumn);
    console::setColor(captionColour, browseBackground);
    console::print(caption);
    console::setColor(textColour, browseBackground);
    // Leaves off the final " ]", which is printed below in the caption's colour.
    console::print(label.substr(caption.size(), label.size() - caption.size() - 2));
    console::setColor(captionColour, browseBackground);
    console::print(" ]");
}
