# Helpers for the end-to-end tests: the real binary in a real window on its own virtual X
# server, driven with xdotool, looked at through screenshots, heard through OpenAL Soft's
# wave-file output. Source it from a test_*.sh that gets the binary's path as $1.
set -euo pipefail

E2E_BIN=$(realpath -- "${1:?usage: test_*.sh path/to/tarvolique}")
E2E_SOURCE=${TARVOLIQUE_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
E2E_TMP=$(mktemp -d)
APP_PID=
WIN=

source "$E2E_SOURCE/scripts/virtual-display.sh"

fail() {
    echo "FAIL: $*" >&2
    if [[ -s "$E2E_TMP/app.log" ]]; then
        echo "--- viewer output ---" >&2
        tail -20 "$E2E_TMP/app.log" >&2
    fi
    exit 1
}

e2e_cleanup() {
    if [[ -n "$APP_PID" ]]; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    stop_virtual_display
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP # a test stopped from outside still tidies up

for tool in Xvfb xdotool xwininfo import convert compare; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[[ -x "$E2E_BIN" ]] || fail "no viewer binary at $E2E_BIN"

# start_display WIDTHxHEIGHT: a fresh virtual screen of that size for this test alone.
start_display() {
    start_virtual_display "$1" || fail "could not start Xvfb"
}

# start_app [FILE...]: starts the viewer in a fresh working directory holding copies of the
# given files. Its tones go to $E2E_TMP/tones.wav, never to a sound card.
start_app() {
    local work="$E2E_TMP/work"
    mkdir -p "$work"
    [[ $# -gt 0 ]] && cp "$@" "$work/"
    printf 'drivers = wave\n[wave]\nfile = %s\n' "$E2E_TMP/tones.wav" >"$E2E_TMP/alsoft.conf"
    (cd "$work" && exec env ALSOFT_CONF="$E2E_TMP/alsoft.conf" "$E2E_BIN" >"$E2E_TMP/app.log" 2>&1) &
    APP_PID=$!
}

# wait_window: waits for the viewer's window, sets WIN and gives it the keyboard focus, so
# that keys typed with xdotool reach it as from a keyboard.
wait_window() {
    local tries=0
    WIN=
    until WIN=$(xdotool search --name '^Tarvolique' 2>/dev/null | head -1) && [[ -n "$WIN" ]]; do
        app_running || fail "the viewer ended before its window appeared"
        ((++tries < 150)) || fail "no window titled Tarvolique appeared"
        sleep 0.1
    done
    xdotool windowfocus --sync "$WIN" 2>/dev/null || fail "could not focus the window"
}

app_running() { [[ -n "$APP_PID" ]] && kill -0 "$APP_PID" 2>/dev/null; }

# wait_app_exit SECONDS: waits for the viewer to end and sets APP_STATUS to its exit status;
# fails when it is still running after that.
wait_app_exit() {
    local tries=0 limit=$(($1 * 10))
    while app_running; do
        ((++tries < limit)) || fail "the viewer is still running after $1 s"
        sleep 0.1
    done
    APP_STATUS=0
    wait "$APP_PID" 2>/dev/null || APP_STATUS=$?
    APP_PID=
}

window_title() { xdotool getwindowname "$WIN"; }

# window_geometry: "WIDTHxHEIGHT+X+Y" of the client area, X and Y on the desktop.
window_geometry() {
    xwininfo -id "$WIN" | awk '
        /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF}
        END {printf "%dx%d+%d+%d\n", w, h, x, y}'
}

# Keys, typed as from the keyboard into the focused window.
key() { xdotool key --clearmodifiers --delay 30 "$@"; }
keydown() { xdotool keydown "$@"; }
keyup() { xdotool keyup "$@"; }

# screenshot FILE: the window's client area as a PNG.
screenshot() { import -window "$WIN" "png:$1" || fail "screenshot failed"; }

# pixel FILE X Y: "R,G,B" of one pixel, components 0 to 255.
pixel() {
    convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info:
}

# colours FILE: every distinct colour of the image as "R,G,B", one a line.
colours() {
    convert "$1" -depth 8 -unique-colors txt:- |
        sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# first_pixel_of FILE R,G,B: "X Y" of the first pixel (row by row) of that colour.
first_pixel_of() {
    convert "$1" -depth 8 txt:- | awk -v want="($2)" -F'[ :]+' '
        index($0, want) {split($1, xy, ","); print xy[1], xy[2]; exit}'
}

# differing_pixels A B: how many pixels of two equal-sized images differ.
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# wait_screen_change FILE_BEFORE FILE_AFTER: takes screenshots into FILE_AFTER until it
# differs from FILE_BEFORE (the viewer has acted on a key).
wait_screen_change() {
    local tries=0
    while :; do
        screenshot "$2"
        [[ "$(differing_pixels "$1" "$2")" != 0 ]] && return 0
        ((++tries < 100)) || fail "the window did not change"
        sleep 0.1
    done
}

# wait_screen_still FILE: waits until two screenshots half a second apart are equal (an
# animation has ended); the last one is left in FILE.
wait_screen_still() {
    local tries=0 previous="$E2E_TMP/still.png"
    screenshot "$previous"
    while :; do
        sleep 0.5
        screenshot "$1"
        [[ "$(differing_pixels "$previous" "$1")" == 0 ]] && return 0
        ((++tries < 40)) || fail "the window kept changing"
        cp "$1" "$previous"
    done
}

# wait_home FILE: waits for the intro to end: the window shows the backdrop (more than one
# colour, so not the blank window before it) and stays still; the last screenshot is in FILE.
wait_home() {
    local tries=0
    while :; do
        wait_screen_still "$1"
        (($(colours "$1" | wc -l) > 1)) && return 0
        ((++tries < 20)) || fail "the home screen did not appear"
    done
}

# leave_browser_expect_home HOME_PNG: holds Esc as a person does and expects the home screen
# back with its main title, pixel for pixel as HOME_PNG shows it.
MAIN_TITLE="Tarvolique (152x40) - Lookuping HUGEST English wordlist, revision 1 (2023-May-03 build); Use D,U,L,R,H,/,G,Q and Alt+Enter"
leave_browser_expect_home() {
    local tries=0 back="$E2E_TMP/back.png"
    keydown Escape
    sleep 0.5
    keyup Escape
    until [[ "$(window_title)" == "$MAIN_TITLE" ]]; do
        ((++tries < 50)) || fail "the home screen did not come back: title '$(window_title)'"
        sleep 0.1
    done
    wait_screen_still "$back"
    [[ "$(differing_pixels "$1" "$back")" == 0 ]] || fail "the home screen is not as it was"
}

# The wave file the viewer's tones were written to (complete once the viewer has ended).
tones_file() { echo "$E2E_TMP/tones.wav"; }
