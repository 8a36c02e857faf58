#!/usr/bin/env bash
# Keys typed faster than the field redraws all arrive, in order: 200 characters typed by xdotool
# 5 ms apart (the field keeps the first 100), then 100 more in a roll where each key goes down
# before the one before it comes up. Each field is read back cell by cell against the same
# characters in the panel's help lines, drawn in the same colours.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The help lines under the field, from column 5: where each character of the typed texts is.
help_row7="Edit keys, allowed: Home, Left, Right, End, Backspace, Del, Esc, /(released)"
help_row8="Wildcards, allowed: '*' any character(s) or empty; '#' any character and not empty"
declare -A where
for row in 7 8; do
    line=help_row$row
    line=${!line}
    for ((i = ${#line} - 1; i >= 0; i--)); do
        c=${line:i:1}
        [[ $c == [a-z,\;] ]] && where[$c]="$row $((5 + i))"
    done
done
alphabet=$(printf '%s' "${!where[@]}" | tr -d ' ')

# text N SEED: N characters of the help lines' alphabet, in an order that repeats nothing soon.
text() {
    local n=$1 seed=$2 out= i
    for ((i = 0; i < n; i++)); do
        out+=${alphabet:$(((i * 7 + seed + i / ${#alphabet}) % ${#alphabet})):1}
    done
    printf '%s' "$out"
}

# field_is TEXT FILE: a new screenshot shows TEXT in the field, cell for cell, with the cursor
# box after it; says how many leading characters are right.
field_is() {
    editor_at $((5 + ${#1})) "$2" || { field_count "$1" "$2"; return 1; }
    field_count "$1" "$2"
}
field_count() {
    local pairs=() i mismatch right=${#1}
    for ((i = 0; i < ${#1}; i++)); do
        pairs+=(5 $((5 + i)) ${where[${1:i:1}]})
    done
    if mismatch=$(inspect same-glyphs "$2" "$PANEL_TEXT" "$PANEL_TEXT" "${pairs[@]}"); then
        echo "all ${#1} characters right in the field"
        return 0
    fi
    mismatch=${mismatch#cell 5,}
    right=$((mismatch - 5))
    echo "the first $right of ${#1} characters right in the field"
    return 1
}

start_display 1920x1080
start_app
wait_window
wait_screen_still "$E2E_TMP/home.ppm"
open_filter_panel "$E2E_TMP/panel.ppm"

burst=$(text 200 0)
xdotool type --delay 5 "$burst"
wait_until "the first 100 of 200 characters typed 5 ms apart" "$E2E_DEADLINE" \
    field_is "${burst:0:100}" "$E2E_TMP/burst.ppm"

# Esc empties the field; then a roll: key n+1 goes down before key n comes up.
key Escape
wait_until "the field emptied by Esc" "$E2E_DEADLINE" editor_at 5 "$E2E_TMP/empty.ppm"
roll=$(text 100 3)
keysym() { case $1 in ,) echo comma ;; \;) echo semicolon ;; *) echo "$1" ;; esac; }
args=(keydown "$(keysym "${roll:0:1}")")
for ((i = 1; i < ${#roll}; i++)); do
    args+=(keydown "$(keysym "${roll:i:1}")" keyup "$(keysym "${roll:i-1:1}")")
done
args+=(keyup "$(keysym "${roll: -1}")")
# Keys held together are pressed and released one a command, 5 ms apart.
xdotool_args=()
for ((i = 0; i < ${#args[@]}; i += 2)); do
    xdotool_args+=("${args[i]}" --delay 5 "${args[i + 1]}")
done
xdotool "${xdotool_args[@]}"
wait_until "100 characters typed in overlapping presses" "$E2E_DEADLINE" \
    field_is "$roll" "$E2E_TMP/roll.ppm"

stop_app
echo "PASS: fast typing"
