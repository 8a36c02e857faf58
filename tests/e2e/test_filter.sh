#!/usr/bin/env bash
# The wildcard filter on a real window: a pattern shows only its matching entries, the current
# one highlighted on the first row, and the panel's bottom edge counts the lines that match.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name=$WORDLIST_NAME
list="$E2E_TMP/$name"
numbered_list 100 >"$list"
black=$BLACK panel=$BROWSE_PANEL grey=$PANEL_TEXT

# cell_colours FILE ROW COLUMN [COLUMNS]: the colours of the cells' pixels, one a line, sorted.
cell_colours() { colours "$1" $((($3 - 1) * 8)) $((($2 - 1) * 16)) $((${4:-1} * 8)) 16 | sort; }

# filtered_view FILE: in a new screenshot, the ten matches of "w0#7" fill rows 9 to 18 (the
# first highlighted), row 19 on is empty, and the bottom edge counts 10 lines in grey.
filtered_view() {
    snap "$1" || { echo "no screenshot"; return 1; }
    local first row10 row18 row19 count label
    first=$(cell_colours "$1" 9 40 | paste -sd' ')
    row10=$(cell_colours "$1" 10 6 4 | paste -sd' ')
    row18=$(cell_colours "$1" 18 6 4 | paste -sd' ')
    row19=$(cell_colours "$1" 19 6 40 | paste -sd' ')
    label=$(cell_colours "$1" 38 63 | paste -sd' ')
    count=$(cell_colours "$1" 38 65 2 | paste -sd' ')
    echo "row 9: $first; row 10: $row10; row 18: $row18; row 19: $row19; edge at 63: $label; at 65-66: $count"
    [[ "$first" == "$black" ]] || return 1                # the current entry's row, no text there
    [[ "$row10" == "$black $panel" ]] || return 1         # an entry's text in 0 on 6
    [[ "$row18" == "$black $panel" ]] || return 1         # the tenth match
    [[ "$row19" == "$panel" ]] || return 1                # nothing after the last match
    [[ "$label" != *"$grey"* ]] || return 1               # "[ Filter: ", not "[ Jump: " + value
    [[ "$count" == *"$grey"* ]] || return 1               # "10" in grey
}

look_up_at_start "$list" 'w0#7'

wait_until "only the ten matches of w0#7, counted on the bottom edge" "$E2E_DEADLINE" \
    filtered_view "$E2E_TMP/filtered.ppm"

leave_browser_expect_home "$home"
app_running || fail "the viewer ended"

echo "PASS: filter"
