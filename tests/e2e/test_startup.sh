#!/usr/bin/env bash
# Start-up on a real window: title, client size and place by desktop width, the window's class,
# icon name and process, and the backdrop in the palette's colours once the intro has played.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

teal="0,158,158"
black="0,0,0"

# open_on SCREEN EXPECTED_GEOMETRY: starts the viewer on a desktop of that size and waits for
# the window's title, client size and place (start-up sizes the window, then moves it).
open_on() {
    start_display "$1"
    start_app
    wait_window
    wait_until "$1: the main title" "$E2E_DEADLINE" title_is "$MAIN_TITLE"
    wait_geometry "$2" "$1"
}

# A desktop 2560 wide gets the large page.
open_on 2560x1440 "2432x1280+102+3"

# The window names its program, as the desktop entry's StartupWMClass does, and its process.
identity_is() {
    local got
    got=$(xprop -id "$WIN" WM_CLASS WM_ICON_NAME _NET_WM_PID 2>&1)
    echo "xprop: $got"
    [[ $got == *'WM_CLASS(STRING) = "tarvolique", "Tarvolique"'* &&
        $got == *'WM_ICON_NAME(STRING) = "Tarvolique"'* &&
        $got == *"_NET_WM_PID(CARDINAL) = $APP_PID"* ]]
}
wait_until "the window's class, icon name and process" "$E2E_DEADLINE" identity_is
grep -qx 'StartupWMClass=Tarvolique' "$(dirname "${BASH_SOURCE[0]}")/../../packaging/tarvolique.desktop" ||
    fail "the desktop entry's StartupWMClass is not the window's class"
stop_app
stop_virtual_display

open_on 1920x1080 "1216x640+102+3"
shot="$E2E_TMP/after-intro.ppm"
wait_screen_still "$shot"

# backdrop_after_intro: a new screenshot shows the backdrop as the intro leaves it. It holds
# only colours 3 and 0 of the palette. The intro stops at (194, 136) of the backdrop, whose
# text rows are 16 pixels high. The first line of each band there is a copy of the banner's
# tail, a space and the first banner's blank top row: 81 empty columns, so these strips of
# the window are black. Between them lie the banner's letters, in colour 3.
backdrop_after_intro() {
    snap "$shot" || { echo "no screenshot"; return 1; }
    local found strip strip_colours
    found=$(colours "$shot" | tr '\n' ' ')
    [[ "$found" == "$black $teal " ]] || { echo "colours after the intro are: $found"; return 1; }
    for strip in "0 88 574 16" "0 200 630 16"; do
        strip_colours=$(colours "$shot" $strip | tr '\n' ' ')
        [[ "$strip_colours" == "$black " ]] ||
            { echo "the strip at $strip (x, y, width, height) of the backdrop holds $strip_colours"; return 1; }
    done
    colours "$shot" 0 104 1216 96 | grep -qx "$teal" ||
        { echo "no banner letters between the blank strips"; return 1; }
}
wait_until "the backdrop as the intro leaves it" "$E2E_DEADLINE" backdrop_after_intro

echo "PASS: start-up"
