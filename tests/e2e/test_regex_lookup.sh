#!/usr/bin/env bash
# A regular expression typed into the filter panel: '~' and an expression show the entries whose
# words match it whole (capitals folded), as the wildcard filter shows a pattern's; one that is
# not well-formed says why on the panel's last line and runs nothing, and a key brings the home
# screen back.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

list="$E2E_TMP/$WORDLIST_NAME"
numbered_list 100 >"$list"
black=$BLACK panel=$BROWSE_PANEL grey=$PANEL_TEXT

cell_colours() { colours "$1" $((($3 - 1) * 8)) $((($2 - 1) * 16)) $((${4:-1} * 8)) 16 | sort; }

# filtered_view FILE: the ten matches of w0.7 fill rows 9 to 18, row 19 on is empty, and the
# bottom edge counts them in grey.
filtered_view() {
    snap "$1" || { echo "no screenshot"; return 1; }
    local first row18 row19 count
    first=$(cell_colours "$1" 9 40 | paste -sd' ')
    row18=$(cell_colours "$1" 18 6 4 | paste -sd' ')
    row19=$(cell_colours "$1" 19 6 40 | paste -sd' ')
    count=$(cell_colours "$1" 38 65 2 | paste -sd' ')
    echo "row 9: $first; row 18: $row18; row 19: $row19; at 65-66: $count"
    [[ "$first" == "$black" && "$row18" == "$black $panel" && "$row19" == "$panel" ]] || return 1
    [[ "$count" == *"$grey"* ]]
}

# problem_shown FILE: the panel's last line (row 8) holds text in a colour of its own.
problem_shown() {
    snap "$1" || { echo "no screenshot"; return 1; }
    local line
    line=$(cell_colours "$1" 8 5 30 | paste -sd' ')
    echo "row 8: $line"
    [[ $line == *"$FILTER_PANEL"* && $line != *"$PANEL_TEXT"* && $(wc -w <<<"$line") -eq 2 ]]
}

look_up_at_start "$list" '~W0.7'
wait_until "the ten matches of ~W0.7, counted on the bottom edge" "$E2E_DEADLINE" \
    filtered_view "$E2E_TMP/filtered.ppm"
leave_browser_expect_home "$home"

open_filter_panel "$E2E_TMP/again.ppm"
key Escape # empties the field
type_into_field '~w0(7' "$E2E_TMP/bad.ppm"
close_filter_panel
wait_until "the expression's problem on the panel" "$E2E_DEADLINE" problem_shown "$E2E_TMP/problem.ppm"
title_is "$LOOKUP_TITLE" || fail "the browser ran for an expression that is not well-formed"
# A key pressed while the error cue still sounds is not the one awaited: pressed again until the
# home screen's title comes back.
deadline=$(($(microseconds) + E2E_DEADLINE * 1000000))
until key space && E2E_DEADLINE=3 E2E_POLL=0.05 try_until title_is "$MAIN_TITLE"; do
    (($(microseconds) < deadline)) || fail "the main title after a key"
done
app_running || fail "the viewer ended"

echo "PASS: regex lookup"
