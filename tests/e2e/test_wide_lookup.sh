#!/usr/bin/env bash
# East Asian wide characters typed from the keyboard: '日本' takes four cells in the field, the
# cursor box after them, and the browser's row draws both halves of each glyph, the corpus name
# in its column.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export LC_ALL=C.UTF-8 # xdotool reads the text it types as UTF-8

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
# 日本 is entry 3, with a page of entries after it, so the browser's first row is the entry it
# opens on.
{
    printf 'AHD 0,000,001 apple\nAHD 0,000,002 zebra\nAHD 0,000,003 日本\n'
    for i in $(seq 4 40); do printf 'AHD 0,000,%03d 日本%02d\n' "$i" "$i"; done
} >"$E2E_TMP/$name"

black="0,0,0"    # palette colour 0
brown="148,64,0" # 6, the dictionary panel and the current entry's text

start_display 1920x1080
start_app "$E2E_TMP/$name"
wait_window
wait_screen_still "$E2E_TMP/home.ppm"

open_filter_panel "$E2E_TMP/panel.ppm"
xdotool type --delay 80 '日本'
typed="$E2E_TMP/typed.ppm"
field_shows_both() {
    editor_at 9 "$typed" || return 1
    local column
    for column in 5 6 7 8; do
        colours_are "$typed" 5 "$column" "$column" "$PANEL_TEXT $FILTER_PANEL" \
            "a half of a wide character" || return 1
    done
}
wait_until "the field to show two wide characters over four cells, the cursor box after them" \
    "$E2E_DEADLINE" field_shows_both
close_filter_panel

# Row 9 reads "AHD 0,000,003 日本": the word from column 20, each half of both glyphs inked, then
# nothing up to the corpus name, whose column begins at 51 as on every row.
opened="$E2E_TMP/opened.ppm"
browser_on_wide_word() {
    snap "$opened" || { echo "no screenshot"; return 1; }
    local column
    for column in 20 21 22 23; do
        colours_are "$opened" 9 "$column" "$column" "$black $brown" \
            "a half of a wide character" || return 1
    done
    colours_are "$opened" 9 24 51 "$black" "after the word" &&
        colours_are "$opened" 9 52 55 "$black $brown" "the corpus name"
}
wait_until "the browser on entry 3, 日本" "$E2E_DEADLINE" browser_on_wide_word

leave_browser_expect_home "$E2E_TMP/home.ppm"
quit_with_q
echo "PASS: wide characters typed and drawn over two cells each"
