#!/usr/bin/env bash
# The home screen on a real window: H goes home, R pans right by the step the digits set,
# G tones the palette sepia and Q ends the program.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_display 1920x1080
start_app
wait_window
intro="$E2E_TMP/intro.png"
wait_screen_still "$intro"

# H: back to the backdrop's top-left corner.
home="$E2E_TMP/home.png"
key h
wait_screen_change "$intro" "$home"

# Step 5, then three presses of R: the view moves 15 pixels to the right, one key at a time.
key 5
sleep 0.5 # the step changes nothing on the screen; let the viewer take it before R
step=5 presses=3
previous="$home"
for i in $(seq $presses); do
    key r
    wait_screen_change "$previous" "$E2E_TMP/right$i.png"
    previous="$E2E_TMP/right$i.png"
done
panned="$previous"
shift=$((step * presses))
width=$((1216 - shift))
convert "$home" -crop "${width}x640+${shift}+0" +repage "$E2E_TMP/home-part.png"
convert "$panned" -crop "${width}x640+0+0" +repage "$E2E_TMP/panned-part.png"
differing=$(differing_pixels "$E2E_TMP/home-part.png" "$E2E_TMP/panned-part.png")
[[ "$differing" == 0 ]] || fail "after $presses x R at step $step the view is not the home view moved by $shift pixels ($differing pixels differ)"
# A shift by one step less must not match too, or the comparison proves nothing.
convert "$home" -crop "${width}x640+$((shift - step))+0" +repage "$E2E_TMP/near-part.png"
[[ "$(differing_pixels "$E2E_TMP/near-part.png" "$E2E_TMP/panned-part.png")" != 0 ]] ||
    fail "the view looks the same at every shift"

# G: colour 3 turns sepia, colour 0 stays black.
read -r tx ty < <(first_pixel_of "$panned" 0,158,158)
[[ -n "${tx:-}" ]] || fail "no pixel of colour 3 on the screen"
read -r bx by < <(first_pixel_of "$panned" 0,0,0)
sepia="$E2E_TMP/sepia.png"
key g
wait_screen_change "$panned" "$sepia"
[[ "$(pixel "$sepia" "$tx" "$ty")" == "150,134,104" ]] ||
    fail "colour 3 at ($tx, $ty) became $(pixel "$sepia" "$tx" "$ty"), expected 150,134,104"
[[ "$(pixel "$sepia" "$bx" "$by")" == "0,0,0" ]] || fail "colour 0 did not stay black"

# Alt+Enter: the page stretched and smoothed over the whole screen, and back.
wait_geometry() {
    local tries=0 geometry
    until geometry=$(window_geometry) && [[ "$geometry" == "$1" ]]; do
        ((++tries < 50)) || fail "$2: window is $geometry, expected $1"
        sleep 0.1
    done
}
xdotool key alt+Return
wait_geometry 1920x1080+0+0 "full screen"
full="$E2E_TMP/full.png"
tries=0
until screenshot "$full" && [[ "$(colours "$full" | wc -l)" -gt 2 ]]; do
    ((++tries < 50)) || fail "the full screen does not show the page smoothed"
    sleep 0.1
done
xdotool key alt+Return
wait_geometry 1216x640+102+3 "back from full screen"
back="$E2E_TMP/back.png"
tries=0
until screenshot "$back" && [[ "$(differing_pixels "$sepia" "$back")" == 0 ]]; do
    ((++tries < 50)) || fail "the window does not show the same page after full screen"
    sleep 0.1
done

# Q: the program ends.
key q
wait_app_exit 10
[[ "$APP_STATUS" == 0 ]] || fail "the viewer ended with status $APP_STATUS"
echo "PASS: home keys"
