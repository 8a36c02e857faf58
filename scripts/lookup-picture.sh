#!/usr/bin/env bash
# scripts/lookup-picture.sh BINARY OUTPUT.png [WORD=lookup]: the real viewer on a virtual display
# with the sample list (demo/, made when missing) looks WORD up as a person would, and the
# browser's window is saved as a PNG (docs/lookup.png was made this way). Uses the end-to-end
# tests' helpers (tests/e2e/lib.sh).
set -euo pipefail
output=$(realpath -m -- "${2:?usage: lookup-picture.sh BINARY OUTPUT.png [WORD]}")
word=${3:-lookup}
export LC_ALL=C.UTF-8 # xdotool types the word as UTF-8
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="$root/demo"
TARVOLIQUE_BUILD="$(dirname "$(realpath -- "$1")")" "$root/scripts/prepare-demo.sh" "$demo"
source "$root/tests/e2e/lib.sh" "$1"

start_display 1920x1080
start_app "$demo"/*
wait_window
wait_screen_still "$E2E_TMP/home.ppm"
open_filter_panel "$E2E_TMP/panel.ppm"
type_into_field "$word" "$E2E_TMP/typed.ppm"
close_filter_panel
# The browser has opened once its panel's colour shows behind the entry counter (row 38).
browser_shown() {
    snap "$E2E_TMP/browser.ppm" || return 1
    [[ $(inspect cell-colours "$E2E_TMP/browser.ppm" 38 110 122) == *"$BROWSE_PANEL"* ]]
}
wait_until "the browser" 120 browser_shown
wait_screen_still "$E2E_TMP/browser.ppm"
convert "$E2E_TMP/browser.ppm" "png:$output"
echo "saved $output"
