#!/usr/bin/env bash
# A lookup on a list without its index shows the looked-up word's rows at once, while the index
# builds behind them ("not counted" in the counter, the build's progress on the panel's top
# edge); once the index is in place the same page stays, now with the entry's number.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name=$WORDLIST_NAME
work="$E2E_TMP/work"
mkdir -p "$work"
# 4 GiB of lines of a mebibyte of zero bytes each (their keys sort first), kept by the file
# system as holes but for their LFs, then the words: the build reads the holes for seconds
# before it comes to the words, which the lookup finds at once.
list="$work/$name"
truncate -s 4G "$list"
/usr/bin/env python3 -S - "$list" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    for i in range(1, 4 * 1024 + 1):
        f.seek(i * (1 << 20) - 1)
        f.write(b"\n")
    f.seek(0, 2)
    for n in range(1, 101):
        f.write(b"AHD 0,000,%03d w%03d\n" % (n, n))
PY
# Line 4,096 + n holds w0nn: w042 is entry 4,138.

black="0,0,0"
brown=$BROWSE_PANEL
grey=$PANEL_TEXT
white="252,252,252" # 15, the figures on the top edge

start_display 1920x1080
start_app
wait_window
home="$E2E_TMP/home.ppm"
wait_screen_still "$home"

open_filter_panel "$E2E_TMP/filter.ppm"
type_into_field w042 "$E2E_TMP/typed.ppm"
close_filter_panel

# The browser on w042 while the build runs: the current row in 0 on 6, the rows after it, the
# counter's field not a number yet, the progress on the top edge; no index under its name.
during="$E2E_TMP/during.ppm"
rows_while_building() {
    snap "$during" || { echo "no screenshot"; return 1; }
    local partials
    partials=$(partial_count "$work" "$name")
    echo "temporary index files: $partials"
    [[ "$partials" == 1 && ! -e "$work/$name.ind" ]] || return 1
    colours_are "$during" 9 6 123 "$black $brown" "the current entry's row" &&
        colours_are "$during" 10 6 123 "$black $brown" "the next row" &&
        colours_are "$during" 38 110 122 "$grey $brown" "the counter's field" &&
        colours_are "$during" 7 93 124 "$grey $white $brown" "the progress on the top edge" ||
        return 1
    # " not counted ": its first and last cells are blank, unlike every digit of a number.
    colours_are "$during" 38 110 110 "$brown" "the counter's first cell" &&
        colours_are "$during" 38 122 122 "$brown" "the counter's last cell"
}
wait_until "the word's rows while the index builds" "$E2E_DEADLINE" rows_while_building

# The build ends behind the page: the index takes its name, the same rows stay, and the
# counter reads a number (0,000,004,138).
built() {
    [[ -e "$work/$name.ind" && "$(partial_count "$work" "$name")" == 0 ]] ||
        { echo "no index yet"; return 1; }
}
wait_until "the index in place" 180 built
after="$E2E_TMP/after.ppm"
same_rows_counted() {
    snap "$after" || { echo "no screenshot"; return 1; }
    local differ
    # Rows 9 to 36, columns 6 to 123: the same pixels as during the build.
    differ=$(inspect differ "$during" 40 128 "$after" 40 128 944 448)
    echo "$differ pixels of the page changed"
    [[ "$differ" == 0 ]] || return 1
    colours_are "$after" 38 110 122 "$grey $brown" "the counter's number" &&
        colours_are "$after" 7 93 124 "$grey $brown" "the top edge, without the progress"
    # 0,000,004,138: cell 110 holds '0' (ink), unlike the blank of " not counted ".
    local ink
    ink=$(inspect cell-colours "$after" 38 110 110)
    [[ "$ink" == "$(tr ' ' '\n' <<<"$grey $brown" | LC_ALL=C sort | paste -sd' ')" ]] ||
        { echo "the counter's first cell shows '$ink'"; return 1; }
}
wait_until "the same page over the index, counted" "$E2E_DEADLINE" same_rows_counted

leave_browser_expect_home "$home"
quit_with_q
echo "PASS: browse during the build"
