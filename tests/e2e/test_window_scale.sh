#!/usr/bin/env bash
# A window of another size than the page (maximised, tiled) shows the page scaled: by the largest
# whole factor that fits, centred; a smaller window shows all of it scaled down, its aspect kept.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

black="0,0,0"

start_display 2540x1400 # narrower than 2560: the 1216 x 640 page
start_app
wait_window
wait_geometry "1216x640+102+3" "start-up"
page="$E2E_TMP/page.ppm"
wait_screen_still "$page"

# size_is WIDTHxHEIGHT: the client area has this size.
size_is() {
    local geometry
    geometry=$(window_geometry 2>&1) || true
    echo "window at $geometry"
    [[ "${geometry%%+*}" == "$1" ]]
}

# shows_scaled FACTOR X Y: a new screenshot shows the page's top rows of cells (the banners and the
# blank strip above them) scaled by FACTOR with the page's corner at (X, Y), black around it.
shot="$E2E_TMP/scaled.ppm"
shows_scaled() {
    snap "$shot" || { echo "no screenshot"; return 1; }
    local wrong around
    wrong=$(inspect scaled "$page" 0 80 1216 48 "$shot" "$1" "$2" "$3")
    around=$(colours "$shot" 0 0 "$2" 64 | tr '\n' ' ')
    echo "$wrong pixels of rows 6-8 differ at factor $1 from ($2, $3); left of the page: $around"
    [[ "$wrong" == 0 && ("$2" == 0 || "$around" == "$black ") ]]
}

# Twice the page and a little more: twice, centred. (At the desktop's corner, so that the
# screenshots see all of it.)
xdotool windowmove "$WIN" 0 0
wait_geometry "1216x640+0+0" "moved to the corner"
xdotool windowsize "$WIN" 2500 1300
wait_until "the window at 2500x1300" "$E2E_DEADLINE" size_is 2500x1300
wait_until "the page scaled by 2, centred" "$E2E_DEADLINE" shows_scaled 2 34 10

# Not quite three times: still twice.
xdotool windowsize "$WIN" 2440 1380
wait_until "the window at 2440x1380" "$E2E_DEADLINE" size_is 2440x1380
wait_until "the page scaled by 2 in a wider window" "$E2E_DEADLINE" shows_scaled 2 4 50

# Smaller than the page: all of it, at the width's scale, with black bands above and below.
small_shows_all() {
    snap "$shot" || { echo "no screenshot"; return 1; }
    local top bottom middle
    top=$(colours "$shot" 0 0 608 100 | tr '\n' ' ')
    bottom=$(colours "$shot" 0 420 608 100 | tr '\n' ' ')
    middle=$(colours "$shot" 0 110 608 300 | wc -l)
    echo "above the page: $top; below: $bottom; $middle colours on it"
    [[ "$top" == "$black " && "$bottom" == "$black " && "$middle" -gt 1 ]]
}
xdotool windowsize "$WIN" 608 520
wait_until "the window at 608x520" "$E2E_DEADLINE" size_is 608x520
wait_until "the page scaled down to the width, centred" "$E2E_DEADLINE" small_shows_all

# The window's size hints ask for the page's own size.
hints_ask_for_page() {
    local got
    got=$(xprop -id "$WIN" WM_NORMAL_HINTS 2>&1)
    echo "$got"
    [[ $got == *"program specified size: 1216 by 640"* && $got != *"minimum size"* ]]
}
wait_until "size hints of the page's size" "$E2E_DEADLINE" hints_ask_for_page
quit_with_q
