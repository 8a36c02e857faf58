// The browse view: a page of 28 entries of the word list with a current entry, moved with the
// navigation keys until Esc is held, redrawn every pass at a rate that falls while idle.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "browse/jobs/background_ngrams.h"
#include "browse/jobs/index_build_job.h"
#include "browse/view/browse_state.h"
#include "wordlist/scan/match_scan.h"

inline constexpr int64_t browsePanelTop = 7, browsePanelLeft = 4, browsePanelBottom = 38,
                         browsePanelRight = 125;
inline constexpr int64_t browseBackground = 6;

// Hears the run's state after every pass (tests and benchmarks follow a run with it).
using BrowseObserver = std::function<void(const BrowseState&)>;

// One browser run for the looked-up text: prepares and opens the line index, jumps to the start
// entry, draws the panel and browses until Esc is held, at most 9 + level * loopRate / 10
// passes a second; returns with the key and mouse queues empty. A pattern's scan runs with
// `scanOptions`; while it runs, the state of the n-gram index's build `ngrams`, when given, shows
// below the panel. That build is started as soon as a line index built during the run is in
// place.
//
// When the index must be built first, a plain text opens at once over the word list's own lines
// while the build runs in `builds` (a build left there by an earlier lookup is used as it
// stands), and goes on over the index on the same entry once it is in place; Esc leaves the
// build running in `builds`. A pattern waits for the build with the progress panel, and so
// does every text without `builds`.
void runBrowser(std::string_view lookupText, int64_t loopRate, const BrowseObserver& observer = {},
                const MatchScan::Options& scanOptions = {}, IndexBuildSlot* builds = nullptr,
                BackgroundNgramBuild* ngrams = nullptr);

// Draws the page's rows and the entry counter, then presents the screen.
void drawPage(const BrowseState& state);
