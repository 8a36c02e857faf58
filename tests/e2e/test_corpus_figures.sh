#!/usr/bin/env bash
# A corpus suffix and the F2 panel on a real window: "w0#7@ahd,bnc" shows the seven matches of
# those two corpora; F2 counts them by corpus in a panel over the page, Esc closes it, and the
# browser goes on with its page.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

list="$E2E_TMP/$WORDLIST_NAME"
codes=(AHD OED BNC)
for n in $(seq 1 100); do printf '%s #%09dw%03d\n' "${codes[$(((n - 1) % 3))]}" "$n" "$n"; done >"$list"

# The matches of "w0#7" in AHD and BNC: w007, w027, w037, w057, w067, w087, w097.
filtered_view() {
    snap "$1" || { echo "no screenshot"; return 1; }
    colours_are "$1" 9 40 40 "$BLACK" "the current entry's row" &&
        colours_are "$1" 15 6 9 "$BLACK $BROWSE_PANEL" "the seventh match" &&
        colours_are "$1" 16 6 60 "$BROWSE_PANEL" "nothing after the seventh"
}
# The panel: "4  AHD  ...", "3  BNC  ...", "7  total", a blank line, the state.
figures_panel() {
    snap "$1" || { echo "no screenshot"; return 1; }
    local row
    for row in 12 13 14 16; do
        colours_are "$1" $row 14 20 "$PANEL_TEXT $FILTER_PANEL" "a line of figures" || return 1
    done
    colours_are "$1" 15 14 60 "$FILTER_PANEL" "the blank line" &&
        colours_are "$1" 17 14 60 "$FILTER_PANEL" "no fourth corpus"
}

look_up_at_start "$list" 'w0#7@ahd,bnc'
wait_until "the seven matches of AHD and BNC" "$E2E_DEADLINE" filtered_view "$E2E_TMP/filtered.ppm"

key F2
wait_until "the panel of the matches by corpus" "$E2E_DEADLINE" figures_panel "$E2E_TMP/figures.ppm"
key Escape
wait_until "the page back after Esc" "$E2E_DEADLINE" filtered_view "$E2E_TMP/back-to-page.ppm"
title_is "$LOOKUP_TITLE" || fail "the Esc that closed the panel left the browser"

leave_browser_expect_home "$home"
app_running || fail "the viewer ended"

echo "PASS: corpus figures"
