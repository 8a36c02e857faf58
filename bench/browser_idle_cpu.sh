#!/usr/bin/env bash
# The viewer's processor share while it browses at full speed (509 passes a second: F3 every
# 3 s keeps it from slowing down) in a real window under Xvfb, against a baseline measured in
# the same run: the same viewer resting on the home screen after its intro. Shares are of one
# core, from utime + stime in /proc/PID/stat over the measuring window.
#
# usage: bench/browser_idle_cpu.sh [BUILD_DIR=build] [SECONDS=10] [LINES=100000]
set -euo pipefail

build=$(realpath "${1:-build}")
seconds=${2:-10}
lines=${3:-100000}
viewer=$build/tarvolique
generator=$build/bench/synthetic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique synthetic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-display.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-idle-bench.XXXXXX")
viewer_pid=
cleanup() {
    [[ -n $viewer_pid ]] && kill "$viewer_pid" 2>/dev/null && { wait "$viewer_pid" 2>/dev/null || true; }
    stop_virtual_display
    rm -rf "$work"
}
trap cleanup EXIT

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
"$generator" "$lines" "$work/$name"
printf 'drivers = wave\n[wave]\nfile = %s\n' "$work/tones.wav" >"$work/alsoft.conf"

start_virtual_display 1920x1080
(cd "$work" && exec env ALSOFT_CONF="$work/alsoft.conf" "$viewer" >"$work/viewer.log" 2>&1) &
viewer_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Tarvolique' 2>/dev/null | head -1) && [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || { echo "no viewer window appeared" >&2; exit 1; }
xdotool windowfocus --sync "$window"

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$viewer_pid/stat"; }

# share_over [KEY]: processor share of the viewer over the window, in percent of one core;
# with a key, that key is pressed every 3 s meanwhile.
share_over() {
    local start_ticks end_ticks start_ns end_ns next=0 now
    start_ticks=$(cpu_ticks)
    start_ns=$(date +%s%N)
    while now=$(date +%s%N) && ((now - start_ns < seconds * 1000000000)); do
        if [[ -n ${1:-} ]] && ((now - start_ns >= next)); then
            xdotool key "$1"
            next=$((next + 3000000000))
        fi
        sleep 0.2
    done
    end_ticks=$(cpu_ticks)
    end_ns=$(date +%s%N)
    awk -v t=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" -v ns=$((end_ns - start_ns)) \
        'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'
}

sleep 8 # the intro glides to its end, then the home screen waits for a key
home=$(share_over)

# '/' opens the filter panel; its release starts editing, the next '/' release looks up.
xdotool key slash
sleep 0.5
xdotool type --delay 50 w000
sleep 0.3
xdotool key slash
sleep 3 # the index is built, the jump cue plays and the panel appears
browsing=$(share_over F3)

xdotool keydown Escape
sleep 0.5
xdotool keyup Escape
kill -0 "$viewer_pid" 2>/dev/null || { echo "the viewer ended early" >&2; exit 1; }
[[ -s "$work/$name.ind" ]] || { echo "no line index was built: the browser never ran" >&2; exit 1; }

echo "viewer processor share over ${seconds} s, ${lines}-line list, 1216x640 page"
echo "  baseline: home screen at rest   ${home}% of one core"
echo "  browsing at 509 passes a second  ${browsing}% of one core"
awk -v a="$browsing" -v b="$home" 'BEGIN { if (b > 0) printf "  ratio                            %.1fx\n", a / b }'
