// The '/' command of the home screen: ask for a text and browse the word list at it.
#pragma once

#include <string>

#include "browse/jobs/background_ngrams.h"
#include "browse/jobs/index_build_job.h"
#include "filter/filter_panel.h"
#include "shell/program.h"

// Runs one whole lookup and returns the looked-up text (A-Z lower-cased). It draws over the
// whole screen and titles the window its own way; the caller puts its own screen back. An index
// build the lookup leaves running stays in `builds` for the next one. The n-gram index is started
// behind it when the list's line index is there and it is not.
std::string runLookup(const ProgramState& program, FilterPanel& filter, IndexBuildSlot& builds,
                      BackgroundNgramBuild& ngrams);
