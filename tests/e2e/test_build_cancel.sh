#!/usr/bin/env bash
# A first lookup on a list whose index takes seconds to build: the window stays alive and a
# panel shows the build's progress, redrawn as it goes; a tap of Esc cancels the build, leaves
# neither an index nor a temporary file, and brings the home screen back as it was.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
work="$E2E_TMP/work"
mkdir -p "$work"
# Three million lines, then a tail the file system keeps as a hole: the build reads 4 GiB for
# seconds while the disk holds only the lines.
{ yes 'AHD 0,000,001 abcdefgh' || true; } | head -n 3000000 >"$work/$name"
truncate -s 4G "$work/$name"

panel="110,2,25" # palette colour 4: the progress panel, like the filter panel
lookup_title="Tarvolique (152x40) - Lookuping HUGEST English wordlist, revision 1 (2023-May-03 build); Use Alt+Enter"

# cell_back FILE ROW COLUMN: colour of the top-left pixel of a text cell of the 8x16 grid.
cell_back() { pixel "$1" $((($3 - 1) * 8)) $((($2 - 1) * 16)); }

# wait_cell FILE ROW COLUMN COLOUR WHAT: screenshots into FILE until the cell's background is
# COLOUR.
wait_cell() {
    local tries=0
    until screenshot "$1" && [[ "$(cell_back "$1" "$2" "$3")" == "$4" ]]; do
        ((++tries < 100)) || fail "$5: cell ($2, $3) shows $(cell_back "$1" "$2" "$3")"
        sleep 0.1
    done
}

# crop FILE GEOMETRY OUT: a part of a screenshot.
crop() { convert "$1" -crop "$2" +repage "$3"; }

partials() { find "$work" -name "$name.ind.partial-*" | wc -l; }

start_display 1920x1080
start_app
wait_window
home="$E2E_TMP/home.png"
wait_home "$home"

# '/' opens the filter panel; a word, and '/' again, start the lookup and so the build.
key slash
wait_cell "$E2E_TMP/filter.png" 7 100 "$panel" "the filter panel's opening"
xdotool type --delay 60 abc
key slash

# The progress panel: rows 15 to 20, columns 20 to 109, in the panel colour.
building="$E2E_TMP/building.png"
wait_cell "$building" 19 100 "$panel" "the progress panel"
[[ "$(window_title)" == "$lookup_title" ]] || fail "title while building: '$(window_title)'"
[[ "$(partials)" == 1 ]] || fail "no temporary index file while building"
[[ ! -e "$work/$name.ind" ]] || fail "an index under its final name while building"
# Bytes done, percent and the bar move on while it builds (the panel is redrawn 5 times a second).
crop "$building" 720x48+168+256 "$E2E_TMP/figures-before.png"
tries=0
while :; do
    screenshot "$E2E_TMP/later.png"
    crop "$E2E_TMP/later.png" 720x48+168+256 "$E2E_TMP/figures-after.png"
    [[ "$(differing_pixels "$E2E_TMP/figures-before.png" "$E2E_TMP/figures-after.png")" != 0 ]] && break
    ((++tries < 50)) || fail "the progress figures did not change"
    sleep 0.1
done
app_running || fail "the viewer ended during the build"

# A tap of Esc: the build stops, its file goes, and the home screen comes back as it was.
key Escape
tries=0
until [[ "$(window_title)" == "$MAIN_TITLE" ]]; do
    ((++tries < 100)) || fail "the home screen did not come back: title '$(window_title)'"
    sleep 0.1
done
back="$E2E_TMP/back.png"
wait_screen_still "$back"
[[ "$(differing_pixels "$home" "$back")" == 0 ]] || fail "the home screen is not as it was"
[[ "$(partials)" == 0 ]] || fail "the temporary index file was left behind"
[[ ! -e "$work/$name.ind" ]] || fail "an index was left behind"

key q
wait_app_exit 10
[[ "$APP_STATUS" == 0 ]] || fail "the viewer exited with status $APP_STATUS"
echo "PASS: build progress panel and cancel"
