#!/usr/bin/env bash
# An anagram lookup on a real window: "=10w0" shows only the words of those letters in any
# order (w001, w010 and w100 of the numbered list), the first highlighted, the rest empty, and
# the panel's bottom edge counts the lines in grey.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name=$WORDLIST_NAME
list="$E2E_TMP/$name"
numbered_list 100 >"$list"
black=$BLACK panel=$BROWSE_PANEL grey=$PANEL_TEXT

# cell_colours FILE ROW COLUMN [COLUMNS]: the colours of the cells' pixels, one a line, sorted.
cell_colours() { colours "$1" $((($3 - 1) * 8)) $((($2 - 1) * 16)) $((${4:-1} * 8)) 16 | sort; }

# anagram_view FILE: in a new screenshot, the three anagrams fill rows 9 to 11 (the first
# highlighted), row 12 on is empty, and the bottom edge counts them in grey.
anagram_view() {
    snap "$1" || { echo "no screenshot"; return 1; }
    local first row10 row11 row12 count
    first=$(cell_colours "$1" 9 40 | paste -sd' ')
    row10=$(cell_colours "$1" 10 6 4 | paste -sd' ')
    row11=$(cell_colours "$1" 11 6 4 | paste -sd' ')
    row12=$(cell_colours "$1" 12 6 40 | paste -sd' ')
    count=$(cell_colours "$1" 38 65 | paste -sd' ')
    echo "row 9: $first; row 10: $row10; row 11: $row11; row 12: $row12; at 65: $count"
    [[ "$first" == "$black" ]] || return 1        # the current entry's row, no text there
    [[ "$row10" == "$black $panel" ]] || return 1 # an entry's text in 0 on 6
    [[ "$row11" == "$black $panel" ]] || return 1 # the third anagram
    [[ "$row12" == "$panel" ]] || return 1        # nothing after the last
    [[ "$count" == *"$grey"* ]] || return 1       # "3" in grey
}

look_up_at_start "$list" '=10w0'

wait_until "only the three anagrams of 10w0, counted on the bottom edge" "$E2E_DEADLINE" \
    anagram_view "$E2E_TMP/anagrams.ppm"

leave_browser_expect_home "$home"
app_running || fail "the viewer ended"

echo "PASS: anagram filter"
