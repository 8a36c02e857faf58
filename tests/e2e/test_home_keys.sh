#!/usr/bin/env bash
# The home screen on a real window: H goes home, R pans right by the step the digits set,
# G tones the palette sepia and Q ends the program.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_display 1920x1080
start_app
wait_window
intro="$E2E_TMP/intro.ppm"
wait_screen_still "$intro"

# same_view_moved OLD DX DY NEW: NEW shows the view of OLD moved by (DX, DY) pixels over the
# backdrop: where the two pictures overlap they are the same.
same_view_moved() {
    local w=$((1216 - ${2#-})) h=$((640 - ${3#-}))
    local old_at="$(($2 > 0 ? $2 : 0)) $(($3 > 0 ? $3 : 0))"
    local new_at="$(($2 < 0 ? -$2 : 0)) $(($3 < 0 ? -$3 : 0))"
    local n
    n=$(inspect differ "$1" $old_at "$4" $new_at $w $h)
    echo "$n pixels differ from $(basename "$1") moved by ($2, $3)"
    [[ "$n" == 0 ]]
}

# view_moved OLD DX DY NEW: the same, for a new screenshot taken into NEW.
view_moved() {
    snap "$4" || { echo "no screenshot"; return 1; }
    same_view_moved "$@"
}

# H: back to the backdrop's top-left corner from (194, 136), where the intro stopped.
home="$E2E_TMP/home.ppm"
wait_idle
key h
wait_until "the view at the top-left corner after H" "$E2E_DEADLINE" view_moved "$intro" -194 -136 "$home"

# Step 5, then three presses of R: the view moves 15 pixels to the right, one key at a time.
# The step shows nothing: the viewer must have taken it before R comes.
wait_idle
key 5
step=5 presses=3
previous="$home"
for i in $(seq $presses); do
    wait_idle
    key r
    wait_until "the view $step pixels further right after R number $i" "$E2E_DEADLINE" \
        view_moved "$previous" "$step" 0 "$E2E_TMP/right$i.ppm"
    previous="$E2E_TMP/right$i.ppm"
done
panned="$previous"
shift=$((step * presses))
same_view_moved "$home" "$shift" 0 "$panned" >/dev/null ||
    fail "after $presses x R at step $step the view is not the home view moved by $shift pixels"
# A shift by one step less must not match too, or the comparison proves nothing.
! same_view_moved "$home" $((shift - step)) 0 "$panned" >/dev/null ||
    fail "the view looks the same at every shift"

# G: colour 3 turns sepia, colour 0 stays black.
read -r tx ty < <(inspect first-pixel "$panned" 0,158,158)
[[ -n "${tx:-}" ]] || fail "no pixel of colour 3 on the screen"
read -r bx by < <(inspect first-pixel "$panned" 0,0,0)
sepia="$E2E_TMP/sepia.ppm"
toned_sepia() {
    snap "$sepia" || { echo "no screenshot"; return 1; }
    local teal_now black_now
    teal_now=$(pixel "$sepia" "$tx" "$ty") black_now=$(pixel "$sepia" "$bx" "$by")
    echo "colour 3 at ($tx, $ty) shows $teal_now, colour 0 at ($bx, $by) shows $black_now"
    [[ "$teal_now" == "150,134,104" && "$black_now" == "0,0,0" ]]
}
wait_idle
key g
wait_until "colour 3 turned sepia (150,134,104) and colour 0 still black after G" \
    "$E2E_DEADLINE" toned_sepia

# Alt+Enter: the page stretched and smoothed over the whole screen, and back.
xdotool key alt+Return
wait_geometry 1920x1080+0+0 "full screen"
full="$E2E_TMP/full.ppm"
smoothed() {
    snap "$full" || { echo "no screenshot"; return 1; }
    local n
    n=$(colours "$full" | wc -l)
    echo "$n colours on the screen"
    ((n > 2))
}
wait_until "the page smoothed over the full screen" "$E2E_DEADLINE" smoothed
xdotool key alt+Return
wait_geometry 1216x640+102+3 "back from full screen"
wait_until "the same page after full screen" "$E2E_DEADLINE" screen_equals "$sepia" "$E2E_TMP/back.ppm"

# Q: the program ends.
quit_with_q
echo "PASS: home keys"
