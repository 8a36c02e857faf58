# Helpers for the end-to-end tests: the real binary in a real window on its own virtual X
# server, driven with xdotool, looked at through screenshots, heard through OpenAL Soft's
# wave-file output. Source it from a test_*.sh that gets the binary's path as $1.
#
# Every step waits for the state it checks: it polls the window (screenshots, title, place)
# or the process until the expected state shows, and fails with the last state it saw once
# E2E_DEADLINE seconds have passed. The machine may be busy, so the deadline is generous; a
# passing step takes only as long as the viewer needs.
set -euo pipefail

E2E_BIN=$(realpath -- "${1:?usage: test_*.sh path/to/tarvolique}")
E2E_SOURCE=${TARVOLIQUE_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
E2E_TMP=$(mktemp -d)
E2E_DEADLINE=${E2E_DEADLINE:-60} # seconds one step may take before it counts as failed
APP_PID=
WIN=
# ImageMagick's worker threads spin for a core each; on a busy machine they slow every
# screenshot check down many times over.
export MAGICK_THREAD_LIMIT=1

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
    # A test's own things to end first (e2e_own_cleanup, when it defines one).
    if declare -F e2e_own_cleanup >/dev/null; then e2e_own_cleanup; fi
    if [[ -n "$APP_PID" ]]; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    stop_virtual_display
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP # a test stopped from outside still tidies up

for tool in Xvfb xdotool xwininfo import; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[[ -x "$E2E_BIN" ]] || fail "no viewer binary at $E2E_BIN"

# ---- Waiting ----

microseconds() { echo "${EPOCHREALTIME/./}"; }

# wait_until WHAT SECONDS COMMAND [ARG...]: runs COMMAND until it succeeds, every
# E2E_POLL seconds (a tenth by default). COMMAND prints what it saw; when SECONDS pass
# without success the test fails with WHAT and that last report. The viewer ending
# meanwhile fails at once. COMMAND runs in a subshell: it reports through its output and
# files, never through variables.
wait_until() {
    local what=$1 seconds=$2 seen
    shift 2
    local deadline=$(($(microseconds) + seconds * 1000000))
    while :; do
        seen=$("$@" 2>&1) && return 0
        if [[ -n "$APP_PID" ]] && ! app_running; then
            fail "the viewer ended while waiting for $what; last seen: ${seen:-nothing}"
        fi
        (($(microseconds) < deadline)) || fail "$what: not within $seconds s; last seen: ${seen:-nothing}"
        sleep "${E2E_POLL:-0.1}"
    done
}

# ---- The viewer's process ----

# start_display WIDTHxHEIGHT: a fresh virtual screen of that size for this test alone.
start_display() {
    start_virtual_display "$1" || fail "could not start Xvfb"
}

# start_app [FILE...]: starts the viewer in a fresh working directory holding copies of the
# given files, named as its folder so that it runs there even when the folder holds no list.
# Its tones go to $E2E_TMP/tones.wav, never to a sound card; its data folder is in $E2E_TMP.
start_app() {
    local work="$E2E_TMP/work"
    mkdir -p "$work"
    [[ $# -gt 0 ]] && cp "$@" "$work/"
    printf 'drivers = wave\n[wave]\nfile = %s\n' "$E2E_TMP/tones.wav" >"$E2E_TMP/alsoft.conf"
    (cd "$work" && exec env ALSOFT_CONF="$E2E_TMP/alsoft.conf" XDG_DATA_HOME="$E2E_TMP/data" \
        "$E2E_BIN" "$work" >"$E2E_TMP/app.log" 2>&1) &
    APP_PID=$!
}

app_running() { [[ -n "$APP_PID" ]] && kill -0 "$APP_PID" 2>/dev/null; }

# stop_app: ends the viewer from outside and waits for it.
stop_app() {
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=
}

# wait_app_exit: waits for the viewer to end and sets APP_STATUS to its exit status.
wait_app_exit() {
    local deadline=$(($(microseconds) + E2E_DEADLINE * 1000000))
    while app_running; do
        (($(microseconds) < deadline)) ||
            fail "the viewer is still running $E2E_DEADLINE s later; title '$(window_title 2>&1)'"
        sleep 0.1
    done
    APP_STATUS=0
    wait "$APP_PID" 2>/dev/null || APP_STATUS=$?
    APP_PID=
}

# sleeping_in_poll PID: the process sleeps, and where the kernel tells the call it sleeps
# in, that is a poll of its sockets (poll, select or epoll).
sleeping_in_poll() {
    local stat wchan=
    read -r stat <"/proc/$1/stat" || { echo "no process $1"; return 1; }
    stat=${stat##*) } # the fields after the command name
    [[ ${stat%% *} == S ]] || { echo "process $1 is in state ${stat%% *}"; return 1; }
    read -r wchan <"/proc/$1/wchan" || true
    case $wchan in "" | 0 | *poll* | *select*) return 0 ;; esac
    echo "process $1 sleeps in $wchan"
    return 1
}

# viewer_waiting: over a fifth of a second, the X server and the viewer both sleep in a poll
# of their sockets. The server sleeps only once it has sent out every event it made, so the
# viewer has taken all the keys typed so far and stands at a wait with nothing left to do.
viewer_waiting() {
    local sample
    for sample in 1 2 3; do
        ((sample == 1)) || sleep 0.1
        sleeping_in_poll "$VIRTUAL_DISPLAY_PID" || return 1
        sleeping_in_poll "$APP_PID" || return 1
    done
}

# wait_idle: waits until the viewer has acted on every key sent and waits for the next one.
# The home screen needs it before a key whose effect does not show (a digit) or before a
# key that follows one: it drops keys typed while it is busy with a command and does not wake
# for keys that came before its wait began.
wait_idle() {
    wait_until "the viewer to wait for a key" "$E2E_DEADLINE" viewer_waiting
}

# ---- The window ----

window_title() { xdotool getwindowname "$WIN"; }

# title_is TITLE: the window carries this title.
title_is() {
    local title
    title=$(window_title 2>&1) || true
    echo "title '$title'"
    [[ "$title" == "$1" ]]
}

# window_geometry: "WIDTHxHEIGHT+X+Y" of the client area, X and Y on the desktop.
window_geometry() {
    xwininfo -id "$WIN" | awk '
        /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF}
        END {printf "%dx%d+%d+%d\n", w, h, x, y}'
}

geometry_is() {
    local geometry
    geometry=$(window_geometry 2>&1) || true
    echo "window at $geometry"
    [[ "$geometry" == "$1" ]]
}

# wait_geometry GEOMETRY WHAT: waits for the client area to take that size and place.
wait_geometry() {
    wait_until "$2: window at $1" "$E2E_DEADLINE" geometry_is "$1"
}

# find_window: the viewer's window once it is mapped (a window that is not cannot take the
# focus).
find_window() {
    local found
    found=$(xdotool search --onlyvisible --name '^Tarvolique' 2>/dev/null | head -1) || true
    [[ -n "$found" ]] || { echo "no visible window titled Tarvolique yet"; return 1; }
    echo "$found"
}

# focus_window: gives the window the keyboard focus and checks that it has it.
focus_window() {
    local focused
    xdotool windowfocus "$WIN" 2>&1 || true
    focused=$(xdotool getwindowfocus 2>&1) || true
    echo "the focus is on window $focused"
    [[ "$focused" == "$WIN" ]]
}

# wait_window: waits for the viewer's window, sets WIN and gives it the keyboard focus, so
# that keys typed with xdotool reach it as from a keyboard.
wait_window() {
    wait_until "a window titled Tarvolique" "$E2E_DEADLINE" find_window
    WIN=$(find_window)
    wait_until "the keyboard focus on the window" "$E2E_DEADLINE" focus_window
}

# Keys, typed as from the keyboard into the focused window.
key() { xdotool key --clearmodifiers --delay 30 "$@"; }
keydown() { xdotool keydown "$@"; }
keyup() { xdotool keyup "$@"; }

# ---- Looking at the window ----
# Screenshots are binary PPM files (8 bits a component), read by a short Python program:
# on a busy machine it is several times quicker than an ImageMagick command per question.

# snap FILE: the window's client area into FILE (a .ppm); false when the window could not
# be read. Given a window that has gone, import waits for a window to be picked with the
# mouse: the time limit turns that into a failed screenshot.
snap() { timeout 15 import -window "$WIN" -depth 8 "ppm:$1" 2>/dev/null; }

# inspect COMMAND ARG...: answers questions about PPM screenshots and the tones file.
# Pixels are counted from 0, text cells (8x16 pixels) from 1.
#   pixel FILE X Y: "R,G,B" of one pixel
#   colours FILE [X Y WIDTH HEIGHT]: the distinct colours of the picture or a part of it,
#       as "R,G,B", one a line, sorted
#   first-pixel FILE R,G,B: "X Y" of the first pixel (row by row) of that colour
#   differ A AX AY B BX BY WIDTH HEIGHT: how many pixels of the part of A at (AX, AY)
#       differ from those of the same size at (BX, BY) of B
#   scaled A X Y WIDTH HEIGHT B FACTOR BX BY: how many pixels of the part of A at (X, Y) differ
#       from any of the FACTOR x FACTOR pixels of B that show it scaled from (BX, BY) on
#   cell-colours FILE ROW FIRST LAST: the colours of these cells of a row, sorted
#   ring FILE ROW COLUMN: the colours of the cell's outermost pixels
#   same-glyphs FILE INK_A INK_B ROW_A COLUMN_A ROW_B COLUMN_B ...: fails, naming the cell,
#       unless the pixels in INK_A of each first cell are those in INK_B of its partner
#   tones FILE: the frequencies of the first three notes of a wave file
inspect() {
    local python=python3
    [[ -x /usr/bin/python3 ]] && python=/usr/bin/python3 # the distribution's, quick to start
    "$python" -S - "$@" <<'PY'
import array, struct, sys

def image(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:  # P6, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("%s is not an 8-bit PPM picture" % path)
    return int(fields[1]), int(fields[2]), data[pos + 1:]

def name(rgb):
    return "%d,%d,%d" % tuple(rgb)

def rows(img, x, y, w, h):  # the bytes of each row of a part of the picture
    width, height, px = img
    if x < 0 or y < 0 or w < 0 or h < 0 or x + w > width or y + h > height:
        sys.exit("%dx%d+%d+%d lies outside the %dx%d picture" % (w, h, x, y, width, height))
    return [px[3 * ((y + r) * width + x):3 * ((y + r) * width + x + w)] for r in range(h)]

def colours(img, x, y, w, h):
    found = set()
    for row in rows(img, x, y, w, h):
        found.update(zip(row[0::3], row[1::3], row[2::3]))
    return sorted(name(c) for c in found)

def cell(img, row, column):
    return [name(p[i:i + 3]) for p in rows(img, (column - 1) * 8, (row - 1) * 16, 8, 16)
            for i in range(0, 24, 3)]

def ring(img, row, column):
    px = cell(img, row, column)
    return {px[y * 8 + x] for y in range(16) for x in range(8) if x in (0, 7) or y in (0, 15)}

def tones(path):
    data = open(path, "rb").read()
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:]
        if tag == b"fmt ":
            code, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if code == 0xFFFE:
                code = struct.unpack("<H", body[24:26])[0]
            fmt = (code, channels, rate, bits)
        elif tag == b"data":
            # A file whose writer was stopped early may not carry its final size.
            samples = body if size == 0 or size > len(body) else body[:size]
            break
        pos += 8 + size + (size & 1)
    code, channels, rate, bits = fmt
    typecode = {(3, 32): "f", (1, 16): "h", (1, 32): "i"}.get((code, bits), "B")
    scale = {"f": 1, "h": 32768, "i": 2**31, "B": 128}[typecode]
    raw = array.array(typecode)
    raw.frombytes(samples[:len(samples) // raw.itemsize * raw.itemsize])
    x = [(v - 128 if typecode == "B" else v) / scale for v in raw[::channels]]
    loud = max(abs(v) for v in x)
    if loud == 0:
        return rate, []
    onset = next(i for i, v in enumerate(x) if abs(v) > loud / 10)
    found = []
    for note in range(3):  # three notes of 0.1 s; the middle 60 ms of each is measured
        a = onset + int(rate * (note * 0.1 + 0.02))
        b = a + int(rate * 0.06)
        part = x[a:b]
        mean = sum(part) / max(len(part), 1)
        # Upward zero crossings, placed between samples: whole periods from the first to the last.
        ups = [i + (mean - u) / (v - u) for i, (u, v) in enumerate(zip(part, part[1:]))
               if u < mean <= v and v != u]
        found.append((len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 1 else 0)
    return rate, found

command, args = sys.argv[1], sys.argv[2:]
if command == "pixel":
    print(name(rows(image(args[0]), int(args[1]), int(args[2]), 1, 1)[0]))
elif command == "colours":
    img = image(args[0])
    part = list(map(int, args[1:5])) if len(args) > 1 else [0, 0, img[0], img[1]]
    print("\n".join(colours(img, *part)))
elif command == "first-pixel":
    width, height, px = img = image(args[0])
    want = bytes(map(int, args[1].split(",")))
    for y, row in enumerate(rows(img, 0, 0, width, height)):
        x = next((i // 3 for i in range(0, len(row), 3) if row[i:i + 3] == want), None)
        if x is not None:
            print(x, y)
            break
elif command == "differ":
    a, b = image(args[0]), image(args[3])
    ax, ay, bx, by, w, h = map(int, args[1:3] + args[4:])
    print(sum(sum(pa != pb for pa, pb in zip(zip(ra[0::3], ra[1::3], ra[2::3]),
                                             zip(rb[0::3], rb[1::3], rb[2::3])))
              for ra, rb in zip(rows(a, ax, ay, w, h), rows(b, bx, by, w, h)) if ra != rb))
elif command == "scaled":
    a, b = image(args[0]), image(args[5])
    x, y, w, h = map(int, args[1:5])
    k, bx, by = map(int, args[6:9])
    wrong = 0
    for r, ra in enumerate(rows(a, x, y, w, h)):
        scaled = rows(b, bx + k * x, by + k * (y + r), k * w, k)
        for c in range(w):
            want = ra[3 * c:3 * c + 3]
            wrong += any(rb[3 * (k * c + i):3 * (k * c + i) + 3] != want
                         for rb in scaled for i in range(k))
    print(wrong)
elif command == "cell-colours":
    img, row, first, last = image(args[0]), *map(int, args[1:4])
    print(" ".join(sorted({c for column in range(first, last + 1) for c in cell(img, row, column)})))
elif command == "ring":
    print(" ".join(sorted(ring(image(args[0]), int(args[1]), int(args[2])))))
elif command == "same-glyphs":
    img, ink_a, ink_b = image(args[0]), args[1], args[2]
    cells = list(map(int, args[3:]))
    for i in range(0, len(cells), 4):
        a = [p == ink_a for p in cell(img, cells[i], cells[i + 1])]
        b = [p == ink_b for p in cell(img, cells[i + 2], cells[i + 3])]
        if a != b or not any(a):
            print("cell %d,%d" % (cells[i], cells[i + 1]))
            sys.exit(1)
elif command == "tones":
    rate, found = tones(args[0])
    print(" ".join("%.1f" % f for f in found))
else:
    sys.exit("inspect: no command " + command)
PY
}

pixel() { inspect pixel "$@"; }
colours() { inspect colours "$@"; }

# same_picture A B: "N pixels differ" between two screenshots of the same size; true when
# none does.
same_picture() {
    if cmp -s "$1" "$2"; then
        echo "0 pixels differ from $(basename "$1")"
        return 0
    fi
    local size_a size_b
    size_a=$(head -c 20 "$1" | tr '\n' ' ' | cut -d' ' -f2-3) size_b=$(head -c 20 "$2" | tr '\n' ' ' | cut -d' ' -f2-3)
    [[ "$size_a" == "$size_b" ]] || { echo "the picture is $size_b, not $size_a"; return 1; }
    echo "$(inspect differ "$1" 0 0 "$2" 0 0 ${size_a% *} ${size_a#* }) pixels differ from $(basename "$1")"
    return 1
}

# screen_equals EXPECTED AFTER: a new screenshot in AFTER is EXPECTED pixel for pixel.
screen_equals() {
    snap "$2" || { echo "no screenshot"; return 1; }
    same_picture "$1" "$2"
}

# screen_still FILE: a new screenshot shows the same picture as those taken before it for at
# least a second. FILE.since holds the time the current picture was first seen.
screen_still() {
    local new="$1.new.ppm" now
    snap "$new" || { echo "no screenshot"; return 1; }
    now=$(microseconds)
    if [[ -f "$1" ]] && cmp -s "$new" "$1"; then
        local since
        since=$(<"$1.since")
        echo "the same picture for $(((now - since) / 1000)) ms"
        ((now - since >= 1000000))
        return
    fi
    mv -f "$new" "$1"
    echo "$now" >"$1.since"
    echo "the window changed"
    return 1
}

# wait_screen_still FILE: waits until the window has stopped changing (an animation has
# ended); the last screenshot is left in FILE (a .ppm).
wait_screen_still() {
    rm -f "$1" "$1.since"
    wait_until "the window to stop changing" "$E2E_DEADLINE" screen_still "$1"
    rm -f "$1.new.ppm" "$1.since"
}

# colours_are FILE ROW FIRST LAST "COLOURS" WHAT: the cells hold exactly these colours;
# otherwise says what they hold.
colours_are() {
    local got want
    got=$(inspect cell-colours "$1" "$2" "$3" "$4")
    want=$(tr ' ' '\n' <<<"$5" | LC_ALL=C sort | paste -sd' ')
    [[ "$got" == "$want" ]] && return 0
    echo "$6: row $2, columns $3-$4 show colours '$got', not '$want'"
    return 1
}

# ---- The home screen and the lookup ----

MAIN_TITLE="Tarvolique (152x40) - Lookuping HUGEST English wordlist, revision 1 (2023-May-03 build); Use D,U,L,R,H,/,G,Q and Alt+Enter"
LOOKUP_TITLE="Tarvolique (152x40) - Lookuping HUGEST English wordlist, revision 1 (2023-May-03 build); Use Alt+Enter"
FILTER_PANEL="110,2,25" # palette colour 4, the filter panel
BROWSE_PANEL="148,64,0" # palette colour 6, the browser's panel
BLACK="0,0,0"
WORDLIST_NAME='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
PANEL_TEXT="168,168,168" # 7, the panel's text and the cursor box on odd seconds
CURSOR_BLUE="84,84,252"  # 9, the cursor box on even seconds

# editor_at COLUMN FILE: in a new screenshot in FILE (a .ppm), the filter panel is open
# (cell 7, 100 right of the first help line is blank on the panel colour) and the line
# editor has drawn its cursor box around cell (5, COLUMN) of the field.
editor_at() {
    snap "$2" || { echo "no screenshot"; return 1; }
    local blank box
    blank=$(inspect cell-colours "$2" 7 100 100)
    box=$(inspect ring "$2" 5 "$1")
    echo "cell (7, 100) in '$blank', the ring of cell (5, $1) in '$box'"
    [[ "$blank" == "$FILTER_PANEL" && ("$box" == "$PANEL_TEXT" || "$box" == "$CURSOR_BLUE") ]]
}

# open_filter_panel FILE: '/' pressed on the home screen, held until the lookup has taken
# it (the title changes) and released, as a person does. Then waits until the panel shows
# with the line editor at work, its cursor box on the field's first cell; the screenshot
# is left in FILE (a .ppm). Keys typed before that wait in the queues and reach the field too;
# waiting keeps each test's screenshots in step with its keys.
open_filter_panel() {
    wait_idle
    keydown slash
    E2E_POLL=0.02 wait_until "the lookup's title while '/' is held" "$E2E_DEADLINE" title_is "$LOOKUP_TITLE"
    # Held a moment, as a person holds it.
    sleep 0.3
    keyup slash
    wait_until "the filter panel with its cursor box on the field's first cell" \
        "$E2E_DEADLINE" editor_at 5 "$1"
}

# type_into_field TEXT FILE: types TEXT into the open filter panel and waits until the field
# shows it (text colour on the panel colour) with the cursor box after it; the screenshot is
# left in FILE (a .ppm).
typed_shows() {
    editor_at $((5 + ${#1})) "$2" || return 1
    colours_are "$2" 5 5 $((4 + ${#1})) "$PANEL_TEXT $FILTER_PANEL" "the typed text"
}
type_into_field() {
    xdotool type --delay 80 "$1"
    wait_until "the field to show '$1' with the cursor box after it" "$E2E_DEADLINE" \
        typed_shows "$1" "$2"
}

# close_filter_panel: '/' pressed and released in the field ends the editing.
close_filter_panel() {
    keydown slash
    keyup slash
}

# look_up_at_start LIST TEXT: starts the viewer on LIST on a display of its own, waits for the
# home screen to stand still (its screenshot left in $home) and looks TEXT up through the
# filter panel, as a person does.
look_up_at_start() {
    start_display 1920x1080
    start_app "$1"
    wait_window
    home="$E2E_TMP/home.ppm"
    wait_screen_still "$home"
    open_filter_panel "$E2E_TMP/panel.ppm"
    type_into_field "$2" "$E2E_TMP/typed.ppm"
    close_filter_panel
}

# leave_browser_expect_home HOME: holds Esc as a person does until the browser lets go (the
# main title comes back) and expects the home screen back, pixel for pixel as the screenshot
# HOME shows it. Each hold is shorter than the keyboard's auto-repeat delay, so no repeated Esc
# is left waiting in the home screen's queue; a hold the browser missed (a busy machine can
# keep it from looking at the key in time) is followed by another.
leave_browser_expect_home() {
    local deadline=$(($(microseconds) + E2E_DEADLINE * 1000000)) seen
    while :; do
        keydown Escape
        sleep 0.4
        keyup Escape
        E2E_DEADLINE=5 E2E_POLL=0.05 try_until title_is "$MAIN_TITLE" && break
        app_running || fail "the viewer ended in the browser"
        seen=$(title_is "$MAIN_TITLE") || true
        (($(microseconds) < deadline)) || fail "the home screen's title after a held Esc; last seen: $seen"
    done
    wait_until "the home screen as it was" "$E2E_DEADLINE" screen_equals "$1" "$E2E_TMP/back.ppm"
}

# try_until COMMAND [ARG...]: as wait_until, but returns false at the deadline instead of
# failing the test.
try_until() {
    local deadline=$(($(microseconds) + E2E_DEADLINE * 1000000))
    until "$@" >/dev/null 2>&1; do
        (($(microseconds) < deadline)) || return 1
        sleep "${E2E_POLL:-0.1}"
    done
}

# numbered_list COUNT: a word list of COUNT entries w001, w002, ... of the first corpus.
numbered_list() {
    local n
    for n in $(seq 1 "$1"); do printf 'AHD #%09dw%03d\n' "$n" "$n"; done
}

# slow_to_index FILE SIZE: three million lines, then a tail the file system keeps as a hole up
# to SIZE (for truncate): its build reads SIZE for seconds while the disk holds only the lines.
slow_to_index() {
    { yes 'AHD 0,000,001 abcdefgh' || true; } | head -n 3000000 >"$1"
    truncate -s "$2" "$1"
}

# partial_count DIR NAME: how many temporary index files of the list NAME are in DIR.
partial_count() { find "$1" -name "$2.ind.partial-*" | wc -l; }

# build_panel_shows FILE DIR NAME: a new screenshot (FILE) shows the build's progress panel
# (cell (19, 100) in the panel colour) while one temporary index file of NAME is in DIR.
build_panel_shows() {
    snap "$1" || { echo "no screenshot"; return 1; }
    local back count
    back=$(pixel "$1" $(((100 - 1) * 8)) $(((19 - 1) * 16)))
    count=$(partial_count "$2" "$3")
    echo "cell (19, 100): $back; temporary files: $count"
    [[ "$back" == "$FILTER_PANEL" && "$count" == 1 ]]
}

# quit_with_q: Q on the home screen, once the viewer waits for it; expects the program to end
# with status 0.
quit_with_q() {
    wait_idle
    key q
    wait_app_exit
    [[ "$APP_STATUS" == 0 ]] || fail "the viewer ended with status $APP_STATUS"
}

# The wave file the viewer's tones were written to (complete once the viewer has ended).
tones_file() { echo "$E2E_TMP/tones.wav"; }
