#!/usr/bin/env bash
# A word with an accent typed from the keyboard: 'étude' shows in the field as five cells with
# the cursor box after them, and the browser opens on its entry, not on the plain 'etude'.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export LC_ALL=C.UTF-8 # xdotool reads the text it types, and bash counts its characters, as UTF-8

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
cp "$E2E_SOURCE/tests/data/accents/accents.sorted" "$E2E_TMP/$name"
# Line n reads "AHD 0,000,nnn word": étude is entry 5 (etude is 2), with a page of entries
# after it, so the browser's first row is the entry it opens on.

black="0,0,0"       # palette colour 0
brown="148,64,0"    # 6, the dictionary panel and the current entry's text
grey=$PANEL_TEXT    # 7, panel text and the counter's digits

start_display 1920x1080
start_app "$E2E_TMP/$name"
wait_window
wait_screen_still "$E2E_TMP/home.ppm"

open_filter_panel "$E2E_TMP/panel.ppm"
type_into_field 'étude' "$E2E_TMP/typed.ppm"
close_filter_panel

# The counter reads 0,000,000,005: each of its characters has the shape of the same character
# of the first row's "AHD 0,000,005 étude" ('0' in column 10, ',' in 11, '5' in 18), so that
# row is entry 5 too.
number="0,000,000,005"
pairs=()
for i in $(seq 0 12); do
    case "${number:i:1}" in 0) source_column=10 ;; ,) source_column=11 ;; 5) source_column=18 ;; esac
    pairs+=(38 $((110 + i)) 9 "$source_column")
done
opened="$E2E_TMP/opened.ppm"
browser_on_etude() {
    snap "$opened" || { echo "no screenshot"; return 1; }
    colours_are "$opened" 9 20 24 "$black $brown" "the word's five cells" &&
        colours_are "$opened" 9 25 50 "$black" "after the word" &&
        colours_are "$opened" 38 110 122 "$grey $brown" "the counter's number" || return 1
    local mismatch
    mismatch=$(inspect same-glyphs "$opened" "$grey" "$brown" "${pairs[@]}") ||
        { echo "the counter does not read $number: $mismatch differs"; return 1; }
}
wait_until "the browser on entry 5, étude" "$E2E_DEADLINE" browser_on_etude

leave_browser_expect_home "$E2E_TMP/home.ppm"
quit_with_q
echo "PASS: an accented word typed and found"
