#!/usr/bin/env bash
# The desktop's clipboard: Ctrl+C in the browser gives other programs the current entry's word
# through CLIPBOARD and PRIMARY, Ctrl+Shift+C the page's 28 words one a line; Ctrl+V in the
# filter panel pastes the clipboard's first line, its control characters left out.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
command -v xclip >/dev/null || fail "xclip is missing (scripts/install-deps.sh installs it)"

name=$WORDLIST_NAME
numbered_list 100 >"$E2E_TMP/$name"
black=$BLACK brown=$BROWSE_PANEL

# selection_is SELECTION TEXT: another program reading the selection gets TEXT.
selection_is() {
    local got
    got=$(timeout 10 xclip -o -selection "$1" 2>&1) || true
    echo "$1 holds '${got//$'\n'/\\n}'"
    [[ "$got" == "$2" ]]
}

# browser_open FILE: the browser's first row is the current entry, in 6 on 0.
browser_open() {
    snap "$1" || { echo "no screenshot"; return 1; }
    colours_are "$1" 9 6 123 "$black $brown" "the current entry's row"
}

start_display 1920x1080
start_app "$E2E_TMP/$name"
wait_window
home="$E2E_TMP/home.ppm"
wait_screen_still "$home"

open_filter_panel "$E2E_TMP/panel.ppm"
typed="$E2E_TMP/typed.ppm"
type_into_field w050 "$typed"
close_filter_panel
wait_until "the browser on w050" "$E2E_DEADLINE" browser_open "$E2E_TMP/opened.ppm"

key ctrl+c
wait_until "w050 on the clipboard" "$E2E_DEADLINE" selection_is clipboard w050
wait_until "w050 as the primary selection" "$E2E_DEADLINE" selection_is primary w050
key Down ctrl+c
wait_until "w051 on the clipboard" "$E2E_DEADLINE" selection_is clipboard w051
key ctrl+shift+c
page=$(seq -f 'w%03g' 50 77)
wait_until "the page's words on the clipboard" "$E2E_DEADLINE" selection_is clipboard "$page"
wait_until "the page's words as the primary selection" "$E2E_DEADLINE" selection_is primary "$page"
leave_browser_expect_home "$home"

# Another program's clipboard: a tab and a control character inside, a second line after.
printf 'w0\t5\0010\nsecond line\n' | xclip -i -selection clipboard >/dev/null 2>&1
wait_until "the text on the clipboard" "$E2E_DEADLINE" selection_is clipboard $'w0\t5\0010\nsecond line'
open_filter_panel "$E2E_TMP/panel2.ppm"
key Escape ctrl+v # the previous text out, the clipboard's in
pasted="$E2E_TMP/pasted.ppm"
# The field's first four cells as typing w050 drew them, and the cursor box after them.
field_pasted() {
    editor_at 9 "$pasted" || return 1
    local differ
    differ=$(inspect differ "$typed" 32 64 "$pasted" 32 64 32 16)
    echo "$differ pixels of the field's first four cells differ from w050 typed"
    ((differ == 0))
}
wait_until "w050 pasted into the field" "$E2E_DEADLINE" field_pasted
close_filter_panel
wait_until "the browser on w050 again" "$E2E_DEADLINE" browser_open "$E2E_TMP/again.ppm"
leave_browser_expect_home "$home"
quit_with_q
echo "PASS: clipboard"
