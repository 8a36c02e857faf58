#!/usr/bin/env bash
# A folder nothing can be written to. A lookup there that needs the index built plays the error
# cue and shows a panel with the reason, and so it does with no sound device at all; no file is
# left. The same folder holding the list's own index is browsed as it is.
#
# The folder is made read-only by what stops root too: a read-only bind mount in a mount
# namespace of the viewer's own (it goes with the viewer), else the immutable attribute, else,
# for a user other than root, its permissions.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name=$WORDLIST_NAME
work="$E2E_TMP/work"
mkdir -p "$work"
numbered_list 100 >"$work/$name"

immutable=
unmake_immutable() { [[ -z "$immutable" ]] || chattr -i "$work" 2>/dev/null || true; }
trap 'unmake_immutable; e2e_cleanup' EXIT

# How the folder is made read-only here, and the reason the system then gives for a write.
if unshare -m --propagation private sh -c 'mount --bind -o ro "$1" "$1" && ! touch "$1/.w"' sh "$work" 2>/dev/null; then
    way=mount reason="Read-only file system"
elif chattr +i "$work" 2>/dev/null && ! touch "$work/.w" 2>/dev/null; then
    chattr -i "$work"
    way=immutable reason="Operation not permitted"
elif ((EUID != 0)); then
    way=permissions reason="Permission denied"
else
    chattr -i "$work" 2>/dev/null || true
    echo "SKIP: nothing here stops root from writing (no mount namespace, no immutable attribute)"
    exit 0
fi
rm -f "$work/.w"

# start_read_only [SOUND]: the viewer in the folder, made read-only its way; SOUND "none" gives
# it no sound device.
start_read_only() {
    printf 'drivers = %s\n[wave]\nfile = %s\n' "${1:-wave}" "$E2E_TMP/tones.wav" >"$E2E_TMP/alsoft.conf"
    local run=(env ALSOFT_CONF="$E2E_TMP/alsoft.conf" "$E2E_BIN")
    case $way in
    # The working directory is entered again once the mount covers it.
    mount) run=(unshare -m --propagation private sh -c 'mount --bind -o ro . . && cd "$PWD" && exec "$@"' sh "${run[@]}") ;;
    immutable) chattr +i "$work" && immutable=1 ;;
    permissions) chmod a-w "$work" ;;
    esac
    (cd "$work" && exec "${run[@]}" >"$E2E_TMP/app.log" 2>&1) &
    APP_PID=$!
}

stop_read_only() {
    quit_with_q
    unmake_immutable
    immutable=
    chmod u+w "$work"
}

# explained FILE: a new screenshot shows the message panel (rows 14 to 22, columns 12 to 117,
# in the filter panel's colour) whose first line, the reason, takes exactly as many cells as
# "The line index cannot be written: REASON." and whose last line is "Press a key to go back.".
why="The line index cannot be written: $reason."
explained() {
    snap "$1" || { echo "no screenshot"; return 1; }
    colours_are "$1" 16 14 $((13 + ${#why})) "$PANEL_TEXT $FILTER_PANEL" "the reason" &&
        colours_are "$1" 16 $((14 + ${#why})) 115 "$FILTER_PANEL" "after the reason" &&
        colours_are "$1" 20 14 36 "$PANEL_TEXT $FILTER_PANEL" "the last line" &&
        colours_are "$1" 21 14 115 "$FILTER_PANEL" "below the last line"
}

look_up() {
    open_filter_panel "$E2E_TMP/filter.ppm"
    type_into_field w050 "$E2E_TMP/typed.ppm"
    close_filter_panel
}

start_display 1920x1080

for sound in wave none; do
    start_read_only "$sound"
    wait_window
    home="$E2E_TMP/home.ppm"
    wait_screen_still "$home"
    look_up
    wait_until "the panel saying why the index cannot be built ($way, sound: $sound)" \
        "$E2E_DEADLINE" explained "$E2E_TMP/explained.ppm"
    [[ -z "$(find "$work" -name "$name.ind*")" ]] || fail "files left: $(ls "$work")"
    # Any key closes the panel and the home screen comes back.
    key x
    wait_until "the home screen's title after the panel" "$E2E_DEADLINE" title_is "$MAIN_TITLE"
    wait_until "the home screen as it was" "$E2E_DEADLINE" screen_equals "$home" "$E2E_TMP/back.ppm"
    stop_read_only
done

# The list's own index in the read-only folder: browsed as it is, on entry 50.
"$TARVOLIQUE_BUILD/tarvolique-index" build "$work" >/dev/null 2>&1 ||
    fail "tarvolique-index could not build the index"
start_read_only
wait_window
wait_screen_still "$E2E_TMP/home.ppm"
look_up
browsing() {
    snap "$1" || { echo "no screenshot"; return 1; }
    colours_are "$1" 9 6 123 "$BLACK $BROWSE_PANEL" "the current entry's row"
}
wait_until "the browser on the read-only folder's index" "$E2E_DEADLINE" browsing "$E2E_TMP/browse.ppm"
leave_browser_expect_home "$E2E_TMP/home.ppm"
stop_read_only
echo "PASS: unwritable index ($way)"
