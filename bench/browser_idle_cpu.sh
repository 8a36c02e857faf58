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
bench_workdir idle-bench

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
"$generator" "$lines" "$work/$name"

start_virtual_display 1920x1080
start_viewer_in "$work"
wait_viewer_window


# share_over [KEY]: processor share of the viewer over the window, in percent of one core;
# with a key, that key is pressed every 3 s meanwhile.
share_over() {
    local start_ticks start_ns next=0 now
    start_ticks=$(cpu_ticks)
    start_ns=$(date +%s%N)
    while now=$(date +%s%N) && ((now - start_ns < seconds * 1000000000)); do
        if [[ -n ${1:-} ]] && ((now - start_ns >= next)); then
            xdotool key "$1"
            next=$((next + 3000000000))
        fi
        sleep 0.2
    done
    share_since "$start_ticks" "$start_ns"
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
