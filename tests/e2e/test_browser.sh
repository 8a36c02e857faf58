#!/usr/bin/env bash
# The browser on a real window: '/' and a text open it on the entry looked up, highlighted on
# the panel's first row; Down moves the highlight; a held Esc brings the home screen back.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name=$WORDLIST_NAME
list="$E2E_TMP/$name"
numbered_list 100 >"$list"
black=$BLACK panel=$BROWSE_PANEL grey=$PANEL_TEXT

# cell_back FILE ROW COLUMN: colour of the top-left pixel of a text cell of the 8x16 grid.
cell_back() { pixel "$1" $((($3 - 1) * 8)) $((($2 - 1) * 16)); }

# highlight_on ROW FILE: in a new screenshot in FILE, page row ROW (9 to 36) is the current
# entry (foreground 6 on 0) and the rows next to it are on the panel colour. Column 40 lies in
# the padding of the entry text, so it shows its background only.
highlight_on() {
    snap "$2" || { echo "no screenshot"; return 1; }
    local row seen="" ok=0 want
    for row in $(($1 - 1)) "$1" $(($1 + 1)) 20; do
        ((row >= 9)) || continue
        want=$panel
        ((row == $1)) && want=$black
        local got
        got=$(cell_back "$2" "$row" 40)
        seen+="row $row: $got; "
        [[ "$got" == "$want" ]] || ok=1
    done
    echo "${seen}expected the highlight ($black) on row $1, the panel colour ($panel) around it"
    return $ok
}

look_up_at_start "$list" w050

# The browser opens on w050, the 50th entry, at the top of the page.
opened="$E2E_TMP/opened.ppm"
wait_until "the browser with row 9 highlighted" "$E2E_DEADLINE" highlight_on 9 "$opened"
[[ -s "$E2E_TMP/work/$name.ind" ]] || fail "no line index was built"

# The panel's shadow: row 39 (columns 5 to 126) and column 126 (rows 8 to 39) hold the home
# screen's colours 0 and 3 at a third of their brightness.
for strip in "32 608 976 16" "1000 112 8 512"; do
    found=$(colours "$opened" $strip | tr '\n' ' ')
    [[ "$found" == "0,0,0 0,52,52 " || "$found" == "0,52,52 " ]] ||
        fail "shadow strip at $strip (x, y, width, height) holds $found"
done

key Down
wait_until "the highlight on row 10 after Down" "$E2E_DEADLINE" highlight_on 10 "$E2E_TMP/moved.ppm"

# A held Esc ends the browser and the lookup puts the home screen back.
leave_browser_expect_home "$home"
app_running || fail "the viewer ended"

echo "PASS: browser"
