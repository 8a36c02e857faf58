#!/usr/bin/env bash
# Start-up on a real window: title, client size and place by desktop width, and the backdrop
# in the palette's colours once the intro has played.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

title="Tarvolique (152x40) - Lookuping HUGEST English wordlist, revision 1 (2023-May-03 build); Use D,U,L,R,H,/,G,Q and Alt+Enter"
teal="0,158,158"
black="0,0,0"

# open_on SCREEN EXPECTED_GEOMETRY: starts the viewer on a desktop of that size and checks
# the window's title, client size and place.
open_on() {
    start_display "$1"
    start_app
    wait_window
    [[ "$(window_title)" == "$title" ]] || fail "$1: title is '$(window_title)'"
    # Start-up sizes the window and then moves it: give it time to get there.
    local geometry tries=0
    until geometry=$(window_geometry) && [[ "$geometry" == "$2" ]]; do
        ((++tries < 100)) || fail "$1: window is $geometry, expected $2"
        sleep 0.1
    done
}

# A desktop 2560 wide gets the large page.
open_on 2560x1440 "2432x1280+102+3"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
stop_virtual_display

open_on 1920x1080 "1216x640+102+3"
shot="$E2E_TMP/after-intro.png"
wait_screen_still "$shot"

# The backdrop holds only colours 3 and 0 of the palette.
found=$(colours "$shot" | sort | tr '\n' ' ')
[[ "$found" == "$black $teal " ]] || fail "colours after the intro are: $found"

# The intro stops at (194, 136) of the backdrop, whose text rows are 16 pixels high. The
# first line of each band there is a copy of the banner's tail, a space and the first
# banner's blank top row: 81 empty columns, so these strips of the window are black.
for strip in 574x16+0+88 630x16+0+200; do
    strip_colours=$(convert "$shot" -crop "$strip" +repage png:- | colours png:- | tr '\n' ' ')
    [[ "$strip_colours" == "$black " ]] || fail "strip $strip of the backdrop holds $strip_colours"
done
# Between them lie the banner's letters, in colour 3.
convert "$shot" -crop 1216x96+0+104 +repage png:- | colours png:- | grep -qx "$teal" ||
    fail "no banner letters between the blank strips"

echo "PASS: start-up"
