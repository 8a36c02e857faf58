#!/usr/bin/env bash
# A FIFO where the n-gram index would be: a pattern's lookup answers from the list without it
# (the browser opens on the first match, where it once stayed at "0 match, 0% scanned" with its
# scan waiting for a writer), a held Esc comes back to the home screen, and Q ends the viewer.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name=$WORDLIST_NAME
work="$E2E_TMP/work" # the viewer's folder (start_app)
mkdir -p "$work"
cp "$E2E_SOURCE/tests/data/lookup/fruits.sorted" "$work/$name"
mkfifo "$work/$name.ngrams"

black="0,0,0"    # palette colour 0
brown="148,64,0" # 6, the dictionary panel and the current entry's text

start_display 1920x1080
start_app
wait_window
home="$E2E_TMP/home.ppm"
wait_screen_still "$home"

open_filter_panel "$E2E_TMP/panel.ppm"
type_into_field '*an*' "$E2E_TMP/typed.ppm"
close_filter_panel
opened="$E2E_TMP/opened.ppm"
first_match_shown() {
    snap "$opened" || { echo "no screenshot"; return 1; }
    colours_are "$opened" 9 6 123 "$black $brown" "the first match's row, current"
}
wait_until "the browser on the first match" "$E2E_DEADLINE" first_match_shown

leave_browser_expect_home "$home"
wait_idle
acted=$(microseconds)
key q
wait_app_exit
[[ "$APP_STATUS" == 0 ]] || fail "the viewer ended with status $APP_STATUS"
[[ -p "$work/$name.ngrams" ]] || fail "the FIFO was replaced"
echo "PASS: a FIFO for the n-gram index (Q ended the viewer in $((($(microseconds) - acted) / 1000)) ms)"
