// The figures counted pass by pass and the panel kept up to date.
#include "browse/view/corpus_figures.h"

#include <algorithm>
#include <vector>

#include "browse/panels/corpus_panel.h"
#include "browse/view/escape_tap.h"
#include "console/console.h"
#include "fileio/regular_file.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/scan/corpus_counts.h"
#include "wordlist/scan/match_records.h"

namespace {

constexpr int64_t escapeKey = 27;
// Records read a pass: a few milliseconds of reading, so that Esc is heard at once.
constexpr int64_t recordsPerPass = 20000;

// The panel's lines: a corpus a line, largest first (those that do not fit summed on one
// line), the total and the state of the count.
std::vector<std::string> figureLines(const CorpusCounts& counts, const std::string& state) {
    const std::vector<CorpusCounts::Row> rows = counts.rows();
    const size_t width = groupedCount(counts.total()).size();
    const auto figure = [&](int64_t n) {
        std::string f = groupedCount(n);
        f.insert(f.begin(), width - std::min(width, f.size()), ' ');
        return f;
    };
    const size_t room = corpusPanelLines - 3; // the total, a blank line and the state
    std::vector<std::string> lines;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows.size() > room && i + 1 == room) {
            int64_t rest = 0;
            for (size_t j = i; j < rows.size(); ++j)
                rest += rows[j].entries;
            lines.push_back(figure(rest) + "  in " + std::to_string(rows.size() - i) +
                            " more corpora");
            break;
        }
        lines.push_back(figure(rows[i].entries) + "  " + rows[i].code + "  " + rows[i].name);
    }
    lines.push_back(figure(counts.total()) + "  total");
    lines.push_back("");
    lines.push_back(state);
    return lines;
}

} // namespace

void showCorpusFigures(const MatchScan& scan, const Pattern& pattern, const std::string& indexPath,
                       const std::string& shown, int64_t passesPerSecond) {
    std::string why;
    const FileDescriptor fd = openRegularFile(indexPath, why);
    MatchRecords records(fd.get(), pattern);
    CorpusCounts counts;
    drawCorpusPanelFrame("Matching entries by corpus: " + shown + "  (Esc closes)",
                         corpusPanelLines);
    forgetKeyEvents();
    bool failed = !fd.isOpen(), complete = false;
    for (;;) {
        if (!failed && !complete) {
            const bool done = scan.done();
            const EntryNumber before = records.through();
            failed = !records.readMore(
                scan, recordsPerPass, [&](EntryNumber, const char* record) { counts.add(record); });
            complete = done && records.through() == before;
        }
        std::string state;
        if (failed)
            state = "The line index cannot be read: the figures are of the entries read before.";
        else if (complete)
            state = "Every match counted.";
        else
            state = "Counting: " + groupedCount(counts.total()) + " of " +
                    groupedCount(scan.count()) + " matches found so far" +
                    (scan.done() ? "." : ", the search going on.");
        drawCorpusPanelLines(figureLines(counts, state));
        if (escapePressedSinceLastLook() || console::keyDown(escapeKey)) break;
        console::limitRate(passesPerSecond);
    }
    // The browser goes on once Esc is up: held, it would end the browser.
    while (console::keyDown(escapeKey))
        console::limitRate(passesPerSecond);
    forgetKeyEvents();
    while (!console::readKey().empty()) {
    }
}
