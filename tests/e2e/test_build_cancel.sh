#!/usr/bin/env bash
# A first lookup on a list whose index takes seconds to build: the window stays alive and a
# panel shows the build's progress, redrawn as it goes; a tap of Esc cancels the build, leaves
# neither an index nor a temporary file, and brings the home screen back as it was.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
work="$E2E_TMP/work"
mkdir -p "$work"
# The build reads 16 GiB, for long enough that a busy machine still sees it run.
slow_to_index "$work/$name" 16G

partials() { partial_count "$work" "$name"; }

# building FILE: a new screenshot shows the progress panel while a temporary index file exists
# and none under the final name.
building() { build_panel_shows "$1" "$work" "$name" && [[ ! -e "$work/$name.ind" ]]; }

# figures_moved BEFORE AFTER: the panel's figures (bytes, percent, bar) differ in a new
# screenshot from those in BEFORE.
figures_moved() {
    snap "$2" || { echo "no screenshot"; return 1; }
    local differ
    differ=$(inspect differ "$1" 168 256 "$2" 168 256 720 48)
    echo "$differ pixels of the figures changed"
    [[ "$differ" != 0 ]]
}

# cancelled: the build's temporary file is gone and no index took the final name.
cancelled() {
    echo "temporary files: $(partials); index: $([[ -e "$work/$name.ind" ]] && echo yes || echo no)"
    [[ "$(partials)" == 0 && ! -e "$work/$name.ind" ]]
}

start_display 1920x1080
start_app
wait_window
home="$E2E_TMP/home.ppm"
wait_screen_still "$home"

# '/' opens the filter panel; a word, and '/' again, start the lookup and so the build.
open_filter_panel "$E2E_TMP/filter.ppm"
type_into_field abc "$E2E_TMP/typed.ppm"
close_filter_panel

first="$E2E_TMP/building.ppm"
wait_until "the progress panel while the index builds" "$E2E_DEADLINE" building "$first"
title_is "$LOOKUP_TITLE" >/dev/null || fail "title while building: '$(window_title)'"
# Bytes done, percent and the bar move on while it builds (the panel is redrawn 5 times a second).
wait_until "the progress figures to move on" "$E2E_DEADLINE" figures_moved "$first" "$E2E_TMP/later.ppm"
app_running || fail "the viewer ended during the build"

# A tap of Esc: the build stops, its file goes, and the home screen comes back as it was.
key Escape
wait_until "the home screen's title after Esc" "$E2E_DEADLINE" title_is "$MAIN_TITLE"
wait_until "the home screen as it was" "$E2E_DEADLINE" screen_equals "$home" "$E2E_TMP/back.ppm"
wait_until "no index and no temporary file left" "$E2E_DEADLINE" cancelled

quit_with_q
echo "PASS: build cancel"
