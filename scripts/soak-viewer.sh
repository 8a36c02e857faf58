#!/usr/bin/env bash
# scripts/soak-viewer.sh [SECONDS=600]: runs the real viewer on a virtual display in demo/
# (scripts/prepare-demo.sh fills it) and types random key sequences on every screen for
# SECONDS (or $SOAK_SECONDS): pans, steps and sepia on the home screen, '/' and typing and the
# editing keys in the filter panel, the navigation keys in the browser, tapped and held Esc,
# Alt+Enter everywhere. Q is never typed. Every few seconds it checks that the viewer is
# alive, that its window answers (the X server with its title and a screenshot, the viewer
# itself by toggling full screen with Alt+Enter) and samples its resident memory.
# At the end it reports the keys sent, the resident memory at one minute and at the end, the
# longest answers, and fails on a crash, a hang (a screen that does not come within
# $SOAK_HANG seconds), an answer slower than 2 s or a growth of 1 MiB or more after the
# first minute. $SOAK_SEED repeats a run's key sequence; the viewer is built in
# $TARVOLIQUE_BUILD (default build/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARVOLIQUE_BUILD:-$root/build}"
duration=${1:-${SOAK_SECONDS:-600}}
hang_limit=${SOAK_HANG:-30}
seed=${SOAK_SEED:-$((($(date +%s) ^ $$) % 32768))}
check_every=5            # seconds between health checks
answer_limit_us=2000000  # the window must answer within 2 s
growth_limit_kib=1024    # resident memory may grow by less than 1 MiB after the first minute
[[ "$duration" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }

if [[ ! -x "$build/tarvolique" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j2 --target tarvolique
fi
demo="$root/demo"
TARVOLIQUE_BUILD="$build" "$root/scripts/prepare-demo.sh" "$demo" >/dev/null

# The end-to-end helpers: virtual display, window, screenshots, cell colours, waiting.
E2E_DEADLINE=$hang_limit
source "$root/tests/e2e/lib.sh" "$build/tarvolique"

RANDOM=$seed
started=$(microseconds) # again once the intro has played
keys_sent=0
declare -A keys_on=([home]=0 [panel]=0 [browser]=0)
findings=()
rss_samples=() # "SECONDS KIB"
longest_server_us=0
longest_client_us=0
slowest_screen_us=0
slowest_screen=
lookups=0
reported=0

elapsed_s() { echo $((($(microseconds) - started) / 1000000)); }
ms() { printf '%d.%03d s' $(($1 / 1000000)) $(($1 % 1000000 / 1000)); }

# rss_at SECONDS: the first sample taken at or after that time.
rss_at() {
    local sample
    for sample in "${rss_samples[@]}"; do
        if [[ ${sample% *} -ge $1 ]]; then
            echo "${sample#* }"
            return
        fi
    done
    return 0
}

report() {
    ((reported)) && return
    reported=1
    local first_minute last growth="n/a"
    first_minute=$(rss_at 60)
    last=
    [[ ${#rss_samples[@]} -eq 0 ]] || last=${rss_samples[-1]#* }
    if [[ -n "$first_minute" && -n "$last" && ${#rss_samples[@]} -gt 1 ]]; then
        growth=$((last - first_minute))
        ((growth < growth_limit_kib)) ||
            findings+=("resident memory grew by $growth KiB after the first minute")
        growth="$growth KiB"
    fi
    echo
    echo "soak-viewer: $(elapsed_s) s of random keys on the demo list (seed $seed)"
    echo "  keys sent:                     $keys_sent ($lookups lookups; random keys on the home" \
        "screen ${keys_on[home]}, in the filter panel ${keys_on[panel]}, in the browser ${keys_on[browser]})"
    echo "  resident memory at 1 minute:   ${first_minute:-n/a} KiB"
    echo "  resident memory at the end:    ${last:-n/a} KiB"
    echo "  growth after the first minute: $growth"
    echo "  longest answer of the X server (title and screenshot): $(ms $longest_server_us)"
    echo "  longest answer of the viewer (Alt+Enter to a new window size): $(ms $longest_client_us)"
    echo "  slowest screen change: $(ms $slowest_screen_us) ($slowest_screen)"
    if [[ ${#findings[@]} -eq 0 ]]; then
        echo "  findings: none"
    else
        local finding
        for finding in "${findings[@]}"; do echo "  FINDING: $finding"; done
    fi
}

# viewer_end: how the viewer ended, once it has.
viewer_end() {
    local status=0
    wait "$APP_PID" 2>/dev/null || status=$?
    APP_PID=
    if ((status > 128)); then
        echo "the viewer was killed by signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null))"
    else
        echo "the viewer ended with status $status"
    fi
}

# A failed wait is a hang, or a crash when the viewer has ended: either ends the soak.
fail() {
    if [[ -n "$APP_PID" ]] && ! app_running; then
        findings+=("at $(elapsed_s) s: $(viewer_end) (while: $*)")
    else
        findings+=("at $(elapsed_s) s: $*")
    fi
    if [[ -s "$E2E_TMP/app.log" ]]; then
        echo "--- viewer output ---" >&2
        tail -20 "$E2E_TMP/app.log" >&2
    fi
    exit 1
}
finish() {
    local status=$?
    set +e # the viewer and the display must go whatever the report meets
    ((status == 0 || ${#findings[@]} > 0)) || findings+=("the soak itself stopped with status $status")
    e2e_cleanup
    report
    if ((status == 0)) && [[ ${#findings[@]} -gt 0 ]]; then exit 1; fi
}
trap finish EXIT

# timed_wait WHAT COMMAND...: waits for a screen as wait_until does and keeps the slowest.
timed_wait() {
    local what=$1 t0
    shift
    t0=$(microseconds)
    wait_until "$what" "$hang_limit" "$@"
    local took=$(($(microseconds) - t0))
    if ((took > slowest_screen_us)); then
        slowest_screen_us=$took
        slowest_screen=$what
    fi
}

# ---- The viewer ----

start_display 1920x1080
printf 'drivers = null\n' >"$E2E_TMP/alsoft.conf" # tones play to no device
(cd "$demo" && exec env ALSOFT_CONF="$E2E_TMP/alsoft.conf" "$E2E_BIN" >"$E2E_TMP/app.log" 2>&1) &
APP_PID=$!
wait_window
wait_screen_still "$E2E_TMP/intro.ppm"
windowed=$(window_geometry)
started=$(microseconds)

# The palette's colours as the screens use them, before and after G tones it sepia.
panel_colours=("110,2,25" "48,43,33")                          # 4, the filter panel
box_colours=("168,168,168" "84,84,252" "226,201,156" "144,128,99") # 7 and 9, the cursor box
dictionary_colours=("148,64,0" "107,94,74")                    # 6, the browser's page

is_one_of() {
    local value=$1 choice
    shift
    for choice in "$@"; do [[ "$value" == "$choice" ]] && return 0; done
    return 1
}

# editor_running: the filter panel is open and the line editor has drawn its cursor box on
# the field's first cell, where every editing starts.
editor_running() {
    local shot="$E2E_TMP/panel.ppm" blank box
    snap "$shot" || { echo "no screenshot"; return 1; }
    blank=$(inspect cell-colours "$shot" 7 100 100) box=$(inspect ring "$shot" 5 5)
    echo "cell (7, 100) in '$blank', the ring of cell (5, 5) in '$box'"
    is_one_of "$blank" "${panel_colours[@]}" && is_one_of "$box" "${box_colours[@]}"
}

# browser_open: the browser shows its first page with the first row highlighted.
browser_open() {
    local shot="$E2E_TMP/browser.ppm" current next
    title_is "$LOOKUP_TITLE" >/dev/null || { echo "title '$(window_title)'"; return 1; }
    snap "$shot" || { echo "no screenshot"; return 1; }
    current=$(inspect cell-colours "$shot" 9 40 40) next=$(inspect cell-colours "$shot" 10 40 40)
    echo "cell (9, 40) in '$current', cell (10, 40) in '$next'"
    [[ "$current" == "0,0,0" ]] && is_one_of "$next" "${dictionary_colours[@]}"
}

# ensure_windowed: back from full screen, where the screens are read cell by cell.
ensure_windowed() {
    if [[ "$(window_geometry)" != "$windowed" ]]; then
        xdotool key alt+Return
        keys_sent=$((keys_sent + 1))
        timed_wait "the window back from full screen" geometry_is "$windowed"
    fi
}

# ---- Health checks ----

# toggle_timed: Alt+Enter; the time until the window has its new size (the viewer answered).
toggle_timed() {
    local before t0 now
    before=$(window_geometry)
    t0=$(microseconds)
    xdotool key alt+Return
    keys_sent=$((keys_sent + 1))
    while now=$(window_geometry) && [[ "$now" == "$before" ]]; do
        alive
        (($(microseconds) - t0 < hang_limit * 1000000)) || fail "the viewer did not answer Alt+Enter"
        sleep 0.01
    done
    alive # a window that has gone has no size either
    local took=$(($(microseconds) - t0))
    ((took > longest_client_us)) && longest_client_us=$took
    ((took < answer_limit_us)) || findings+=("at $(elapsed_s) s: Alt+Enter took $(ms $took)")
}

# alive: fails the soak at once when the viewer has ended.
alive() { app_running || fail "keys were being typed"; }

health_check() {
    alive
    local t0 took
    t0=$(microseconds)
    window_title >/dev/null && snap "$E2E_TMP/check.ppm" || { alive; fail "the window did not answer"; }
    took=$(($(microseconds) - t0))
    ((took > longest_server_us)) && longest_server_us=$took
    ((took < answer_limit_us)) || findings+=("at $(elapsed_s) s: title and screenshot took $(ms $took)")
    # The viewer itself: full screen and back (or back only, when a key left it full).
    [[ "$(window_geometry)" == "$windowed" ]] && toggle_timed
    toggle_timed
    local rss
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$APP_PID/status" 2>/dev/null) || alive
    rss_samples+=("$(elapsed_s) $rss")
    focus_window >/dev/null || true
}

# ---- Random keys ----

pick() { # pick WORD...: one of the words
    local words=("$@")
    echo "${words[RANDOM % ${#words[@]}]}"
}

# send_batch WORD...: 1 to 16 keys drawn from the words, typed in one go with a random gap.
send_batch() {
    local batch=() n=$((RANDOM % 16 + 1)) i
    for ((i = 0; i < n; i++)); do
        if ((RANDOM % 40 == 0)); then batch+=(alt+Return); else batch+=("$(pick "$@")"); fi
    done
    xdotool key --delay $((RANDOM % 30 + 5)) "${batch[@]}"
    keys_sent=$((keys_sent + n))
    keys_on[$state]=$((keys_on[$state] + n))
    alive
}

home_keys=(d u l r h D U L R H 1 2 3 4 5 6 7 8 9 g G 0 Left)
letters=(a b c d e f g h i j k l m n o p r s t u v w x y z A B E M S T Z)
panel_keys=("${letters[@]}" "${letters[@]}" 0 1 5 9 space BackSpace BackSpace Delete Delete
    Left Right Home End Escape)
# A tapped Esc the browser notices ends it, so it comes about once in four batches.
browser_keys=(Up Down Up Down Up Down Up Down Prior Next Prior Next Prior Next Home End
    Left Right Return F3 a k 7 space BackSpace Delete Home End Up Down Escape)

state=home
open_panel() {
    ensure_windowed
    focus_window >/dev/null || true
    wait_idle
    keydown slash
    E2E_POLL=0.02 timed_wait "the lookup's title while '/' is held" title_is "$LOOKUP_TITLE"
    sleep 0.3 # held a moment after the lookup took it, as in open_filter_panel
    keyup slash
    keys_sent=$((keys_sent + 1))
    timed_wait "the filter panel with the line editor at work" editor_running
    state=panel
}

close_panel() {
    ensure_windowed
    close_filter_panel
    keys_sent=$((keys_sent + 1))
    timed_wait "the browser on its first page" browser_open
    lookups=$((lookups + 1))
    state=browser
}

# leave_browser: Esc held for 0.2 to 1.5 s (beyond the auto-repeat delay at times) until the
# home screen's title comes back.
leave_browser() {
    local t0 hold
    t0=$(microseconds)
    until title_is "$MAIN_TITLE" >/dev/null; do
        alive
        (($(microseconds) - t0 < hang_limit * 1000000)) || fail "held Esc did not leave the browser"
        keydown Escape
        hold=$((RANDOM % 14 + 2))
        sleep "$((hold / 10)).$((hold % 10))"
        keyup Escape
        keys_sent=$((keys_sent + 1))
        E2E_DEADLINE=5 E2E_POLL=0.05 try_until title_is "$MAIN_TITLE" || true
    done
    local took=$(($(microseconds) - t0))
    if ((took > slowest_screen_us)); then
        slowest_screen_us=$took
        slowest_screen="the home screen after a held Esc"
    fi
    state=home
}

echo "soak-viewer: $duration s of random keys (seed $seed), window checks every $check_every s"
end=$((started + duration * 1000000))
next_check=0
next_progress=30
while (($(microseconds) < end)); do
    if (($(elapsed_s) >= next_check)); then
        health_check
        next_check=$(($(elapsed_s) + check_every))
    fi
    if (($(elapsed_s) >= next_progress)); then
        echo "  $(elapsed_s) s: $keys_sent keys, $lookups lookups, resident ${rss_samples[-1]#* } KiB"
        next_progress=$((next_progress + 30))
    fi
    case $state in
    home)
        if ((RANDOM % 5 == 0)); then open_panel; else send_batch "${home_keys[@]}"; fi
        ;;
    panel)
        if ((RANDOM % 5 == 0)); then close_panel; else send_batch "${panel_keys[@]}"; fi
        ;;
    browser)
        # A tapped Esc the browser noticed has already brought the home screen back.
        if title_is "$MAIN_TITLE" >/dev/null; then
            state=home
        elif ((RANDOM % 8 == 0)); then
            leave_browser
        else
            send_batch "${browser_keys[@]}"
        fi
        ;;
    esac
done
health_check
report
[[ ${#findings[@]} -eq 0 ]] || exit 1
