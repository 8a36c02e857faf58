#!/usr/bin/env bash
# The whole lookup as a person does it: '/' pressed and released opens the filter panel with
# its blinking cursor box, a word typed in capitals and a press and release of '/' open the
# browser on that word's entry with its number in the counter and the search cue sounding, and
# a held Esc brings back the home screen exactly as it was.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
cp "$E2E_SOURCE/tests/data/lookup/fruits.sorted" "$E2E_TMP/$name"
# Line n of the list reads "AHD 0,000,nnn word": mango is entry 22, shown as 0,000,000,022.

black="0,0,0"         # palette colour 0
panel=$FILTER_PANEL   # 4, the filter panel
brown="148,64,0"      # 6, the dictionary panel and the current entry's text
grey=$PANEL_TEXT      # 7, panel text and the counter's digits

start_display 1920x1080
start_app "$E2E_TMP/$name"
wait_window
home="$E2E_TMP/home.ppm"
wait_screen_still "$home"

# '/' pressed and released: the panel opens after the shadow's pause, and the line editor's
# first pass draws the cursor box on the field's first cell.
shot="$E2E_TMP/panel.ppm"
open_filter_panel "$shot"
title_is "$LOOKUP_TITLE" >/dev/null || fail "title while editing: '$(window_title)'"
panel_texts() {
    colours_are "$shot" 3 5 83 "$grey $panel" "title" &&
        colours_are "$shot" 7 5 80 "$grey $panel" "first help line" &&
        colours_are "$shot" 7 81 106 "$panel" "after the first help line" &&
        colours_are "$shot" 8 5 86 "$grey $panel" "second help line" &&
        colours_are "$shot" 8 87 106 "$panel" "after the second help line" &&
        colours_are "$shot" 5 6 105 "$panel" "the empty field"
}
panel_texts >"$E2E_TMP/seen" || fail "$(cat "$E2E_TMP/seen")"

# A word in capitals; the field shows it and the cursor box follows it to cell (5, 10).
type_into_field MANGO "$E2E_TMP/typed.ppm"

# '/' pressed and released again: the browser opens on entry 22.
close_filter_panel
opened="$E2E_TMP/opened.ppm"
# The first page row is the current entry: its text in 6 on 0, the rest of the row too. The
# counter: "[ Entry: " in 0 on 6, then the number in 7 on 6, and " ]". Its 13 characters read
# 0,000,000,022: each has the shape of the same character in the current row's text
# "AHD 0,000,022 mango", where '0' is in column 10, ',' in 11 and '2' in 17. So the row shows
# entry 22 as well. The word itself: "mango" from column 20, as the lower-cased key found it.
number="0,000,000,022"
pairs=()
for i in $(seq 0 12); do
    case "${number:i:1}" in 0) source_column=10 ;; ,) source_column=11 ;; 2) source_column=17 ;; esac
    pairs+=(38 $((110 + i)) 9 "$source_column")
done
browser_on_mango() {
    snap "$opened" || { echo "no screenshot"; return 1; }
    colours_are "$opened" 9 6 123 "$black $brown" "the current entry's row" &&
        colours_are "$opened" 9 25 50 "$black" "the padding of the current entry" &&
        colours_are "$opened" 10 6 123 "$black $brown" "the next row, in 0 on 6" &&
        colours_are "$opened" 38 101 109 "$black $brown" "the counter's label" &&
        colours_are "$opened" 38 110 122 "$grey $brown" "the counter's number" &&
        colours_are "$opened" 9 20 24 "$black $brown" "the word" || return 1
    local mismatch
    mismatch=$(inspect same-glyphs "$opened" "$grey" "$brown" "${pairs[@]}") ||
        { echo "the counter does not read $number: $mismatch differs"; return 1; }
}
wait_until "the browser on entry 22, mango" "$E2E_DEADLINE" browser_on_mango

# A held Esc: back to the home screen as it was, with the main title.
leave_browser_expect_home "$home"

# Q ends the viewer, which completes the tones file: the search cue G, E, B of octave 2.
quit_with_q
notes=$(inspect tones "$(tones_file)")
awk -v got="$notes" 'BEGIN {
    split(got, f, " "); split("196.0 164.8 246.9", w, " ")
    for (i = 1; i <= 3; i++) if (f[i] < 0.97 * w[i] || f[i] > 1.03 * w[i]) exit 1
}' || fail "the search cue's notes measured '$notes' Hz, not 196 164.8 246.9"

echo "PASS: lookup (search cue measured at $notes Hz)"
