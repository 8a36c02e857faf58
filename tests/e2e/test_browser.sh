#!/usr/bin/env bash
# The browser on a real window: '/' and a text open it on the entry looked up, highlighted on
# the panel's first row; Down moves the highlight; a held Esc brings the home screen back.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
list="$E2E_TMP/$name"
for n in $(seq 1 100); do printf 'AHD #%09dw%03d\n' "$n" "$n"; done >"$list"

black="0,0,0"
panel="148,64,0" # palette colour 6

# cell_back FILE ROW COLUMN: colour of the top-left pixel of a text cell of the 8x16 grid.
cell_back() { pixel "$1" $((($3 - 1) * 8)) $((($2 - 1) * 16)); }

start_display 1920x1080
start_app "$list"
wait_window
home="$E2E_TMP/home.png"
wait_screen_still "$home"

key slash
sleep 0.5
xdotool type --delay 60 w050
sleep 0.3
key slash
opened="$E2E_TMP/opened.png"
wait_screen_change "$home" "$opened"
wait_screen_still "$opened"
[[ -s "$E2E_TMP/work/$name.ind" ]] || fail "no line index was built"

# Row 9 is the current entry (foreground 6 on 0); the rows below it are on the panel colour.
# Column 40 lies in the padding of the entry text, so it shows its background only.
[[ "$(cell_back "$opened" 9 40)" == "$black" ]] || fail "row 9 is not highlighted"
[[ "$(cell_back "$opened" 10 40)" == "$panel" ]] || fail "row 10 is not on the panel colour"
[[ "$(cell_back "$opened" 20 120)" == "$panel" ]] || fail "row 20 is not on the panel colour"

# The panel's shadow: row 39 (columns 5 to 126) and column 126 (rows 8 to 39) hold the home
# screen's colours 0 and 3 at a third of their brightness.
for strip in 976x16+32+608 8x512+1000+112; do
    found=$(convert "$opened" -crop "$strip" +repage png:- | colours png:- | sort | tr '\n' ' ')
    [[ "$found" == "0,0,0 0,52,52 " || "$found" == "0,52,52 " ]] ||
        fail "shadow strip $strip holds $found"
done

key Down
moved="$E2E_TMP/moved.png"
wait_screen_change "$opened" "$moved"
[[ "$(cell_back "$moved" 9 40)" == "$panel" ]] || fail "row 9 kept the highlight after Down"
[[ "$(cell_back "$moved" 10 40)" == "$black" ]] || fail "row 10 did not take the highlight"

# A held Esc ends the browser and the lookup puts the home screen back.
leave_browser_expect_home "$home"
app_running || fail "the viewer ended"

echo "PASS: browser"
