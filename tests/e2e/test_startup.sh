#!/usr/bin/env bash
# Start-up on a real window: title, client size and place by desktop width, and the backdrop
# in the palette's colours once the intro has played.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

title="Tarvolique (152x40) - Lookuping HUGEST English wordlist, revision 1 (2023-May-03 build); Use D,U,L,R,H,/,G,Q and Alt+Enter"
teal="0,158,158"
black="0,0,0"

# check_desktop SCREEN EXPECTED_GEOMETRY: one run of the viewer on a desktop of that size.
check_desktop() {
    start_display "$1"
    start_app
    wait_window
    [[ "$(window_title)" == "$title" ]] || fail "$1: title is '$(window_title)'"
    local geometry
    geometry=$(window_geometry)
    [[ "$geometry" == "$2" ]] || fail "$1: window is $geometry, expected $2"

    local shot="$E2E_TMP/after-intro.png"
    wait_screen_still "$shot"
    local found
    found=$(colours "$shot" | sort | tr '\n' ' ')
    [[ "$found" == "$black $teal " ]] || fail "$1: colours after the intro are: $found"
}

# The backdrop's staircase, seen from where the intro stops (194, 136 on the backdrop, text
# rows of 16 pixels): the first line of each band starts with a copy of the banner's tail and
# then 81 blank columns, so these strips of the window are empty.
check_blank_strips() {
    local shot="$E2E_TMP/after-intro.png" strip
    for strip in 574x16+0+88 630x16+0+200; do
        [[ "$(convert "$shot" -crop "$strip" +repage -depth 8 -unique-colors txt:- |
            grep -c '^[0-9]')" == 1 && "$(convert "$shot" -crop "$strip" +repage \
            -format '%[fx:round(255*maxima.g)]' info:)" == 0 ]] ||
            fail "strip $strip of the backdrop is not blank"
    done
    # Between them lie the banner's letters.
    [[ -n "$(convert "$shot" -crop 1216x96+0+104 +repage -depth 8 txt:- | grep -m1 '(0,158,158)')" ]] ||
        fail "no banner letters between the blank strips"
}

check_desktop 1920x1080 "1216x640+102+3"
check_blank_strips
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
stop_virtual_display

check_desktop 2560x1440 "2432x1280+102+3"
echo "PASS: start-up"
