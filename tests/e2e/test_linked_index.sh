#!/usr/bin/env bash
# A line index kept on another disk through a link at its name: when the index there is not the
# list's, the lookup rebuilds it where the link points, and the link stays.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name=$WORDLIST_NAME
work="$E2E_TMP/work" # the viewer's folder (start_app)
disk="$E2E_TMP/disk"
mkdir -p "$work" "$disk"
cp "$E2E_SOURCE/tests/data/lookup/fruits.sorted" "$work/$name"
lines=$(wc -l <"$work/$name")
# An index of another list, dated ahead by hand: not this list's.
printf '%047d' 0 >"$disk/kept.ind"
touch -d '+1 hour' "$disk/kept.ind"
ln -s "$disk/kept.ind" "$work/$name.ind"

black="0,0,0"    # palette colour 0
brown="148,64,0" # 6, the dictionary panel and the current entry's text

start_display 1920x1080
start_app
wait_window
home="$E2E_TMP/home.ppm"
wait_screen_still "$home"

open_filter_panel "$E2E_TMP/panel.ppm"
type_into_field mango "$E2E_TMP/typed.ppm"
close_filter_panel
opened="$E2E_TMP/opened.ppm"
browsing() {
    snap "$opened" || { echo "no screenshot"; return 1; }
    colours_are "$opened" 9 6 123 "$black $brown" "the current entry's row"
}
wait_until "the browser on the rebuilt index" "$E2E_DEADLINE" browsing

[[ -L "$work/$name.ind" ]] || fail "the link at the index's name was replaced"
size=$(stat -c %s "$disk/kept.ind")
[[ "$size" == $((lines * 47)) ]] || fail "the index behind the link holds $size bytes, not $((lines * 47))"
left=$(find "$disk" "$work" -name '*.partial-*')
[[ -z "$left" ]] || fail "left behind: $left"

leave_browser_expect_home "$home"
quit_with_q
echo "PASS: a linked index rebuilt through its link ($size bytes)"
