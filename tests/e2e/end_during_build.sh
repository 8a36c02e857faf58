# Every way the viewer can be ended while its first lookup builds the line index: SIGTERM,
# SIGHUP and SIGINT, Q, the window's close button, the window destroyed by another program
# (xdotool windowclose), and the X server going away. Each time the
# viewer ends at once, the build stops and its temporary file goes, and no index is left under
# the final name. A signal ends it as that signal does (status 128 + its number), Q and the
# close button with status 0, the lost X server with status 1 and a line on standard error.
# Sourced by test_end_*.sh with E2E_CASES set to the cases each runs (each case starts a viewer
# of its own, so they are shared out to keep each test short).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

name=$WORDLIST_NAME
work="$E2E_TMP/work"
mkdir -p "$work"
# The build reads 16 GiB, far longer than a case takes.
slow_to_index "$work/$name" 16G
partials() { partial_count "$work" "$name"; }

# building FILE: a new screenshot shows the progress panel while the build's temporary file
# exists.
building() { build_panel_shows "$1" "$work" "$name"; }

# start_build: a fresh viewer on its own display, and a lookup that starts the build; returns
# once the progress panel shows.
start_build() {
    start_display 1920x1080
    start_app
    wait_window
    wait_screen_still "$E2E_TMP/home.ppm"
    open_filter_panel "$E2E_TMP/filter.ppm"
    type_into_field abc "$E2E_TMP/typed.ppm"
    close_filter_panel
    wait_until "the progress panel while the index builds" "$E2E_DEADLINE" building "$E2E_TMP/building.ppm"
}

# close_button: what a window manager sends when the window's close button is clicked, a
# WM_DELETE_WINDOW message (xdotool has no command for it; libX11 through ctypes does).
close_button() {
    /usr/bin/python3 -S - "$WIN" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.POINTER(Event)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
PY
}

# left_behind: the temporary files and index files, of either index, in the viewer's folder.
left_behind() {
    find "$work" \( -name "$name.ind*" -o -name "$name.ngrams*" \) -printf '%f\n'
}

# ends_clean CASE STATUS: the viewer ended with STATUS and left no index file of any kind.
ends_clean() {
    wait_app_exit
    [[ "$APP_STATUS" == "$2" ]] || fail "$1: the viewer ended with status $APP_STATUS, not $2"
    local left
    left=$(left_behind)
    [[ -z "$left" ]] || fail "$1: left behind: $left"
    echo "ok: $1 (status $APP_STATUS, ended within $((($(microseconds) - acted) / 1000)) ms, nothing left behind)"
}

for case in $E2E_CASES; do
    start_build
    acted=$(microseconds)
    case $case in
    sigterm) kill -TERM "$APP_PID" && ends_clean "$case" 143 ;;
    sighup) kill -HUP "$APP_PID" && ends_clean "$case" 129 ;;
    sigint) kill -INT "$APP_PID" && ends_clean "$case" 130 ;;
    q) key q && ends_clean "$case" 0 ;;
    close) close_button && ends_clean "$case" 0 ;;
    # Another program destroys the window: the viewer ends as by the close button.
    windowclose) xdotool windowclose "$WIN" && ends_clean "$case" 0 ;;
    xlost)
        stop_virtual_display
        ends_clean "$case" 1
        grep -q 'connection to the X server' "$E2E_TMP/app.log" ||
            fail "$case: no word of the lost X server on standard error: $(cat "$E2E_TMP/app.log")"
        ;;
    *) fail "no case $case" ;;
    esac
    stop_virtual_display
done
echo "PASS: ends during a build: $E2E_CASES"
