#!/usr/bin/env bash
# How long the home screen's intro lasts on screen: 194 passes of 10 ms, 1.94 s, whatever
# presenting a frame costs. The real viewer runs under Xvfb on a small (1920x1080) and a large
# (2560x1440) desktop; bench/intro_watch (an X client) sees the window's content change and
# reports the time from the intro's first frame to its last, against the 193 intervals of 10 ms
# due between them (the watcher grabs every 2 ms or so: its own resolution).
#
# usage: bench/intro_pace.sh [BUILD_DIR=build] [RUNS=5]
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-5}
viewer=$build/tarvolique
watcher=$build/bench/intro_watch
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique intro_watch
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-display.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-intro-bench.XXXXXX")
viewer_pid=
cleanup() {
    [[ -n $viewer_pid ]] && kill "$viewer_pid" 2>/dev/null && { wait "$viewer_pid" 2>/dev/null || true; }
    stop_virtual_display
    rm -rf "$work"
}
trap cleanup EXIT
printf 'drivers = wave\n[wave]\nfile = %s\n' "$work/tones.wav" >"$work/alsoft.conf"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for desktop in 1920x1080 2560x1440; do
    start_virtual_display "$desktop"
    : >"$work/lengths"
    for ((run = 1; run <= runs; run++)); do
        "$watcher" Tarvolique >"$work/watch" &
        watch_pid=$!
        (cd "$work" && exec env ALSOFT_CONF="$work/alsoft.conf" "$viewer" >"$work/viewer.log" 2>&1) &
        viewer_pid=$!
        wait "$watch_pid" || { echo "the watcher saw no intro" >&2; exit 1; }
        kill "$viewer_pid" && wait "$viewer_pid" 2>/dev/null || true
        viewer_pid=
        cat "$work/watch" >>"$work/lengths"
    done
    stop_virtual_display
    lengths=$(cut -d' ' -f1 "$work/lengths" | tr '\n' ' ')
    frames=$(cut -d' ' -f2 "$work/lengths" | tr '\n' ' ')
    m=$(cut -d' ' -f1 "$work/lengths" | median)
    echo "== desktop $desktop, $runs runs"
    echo "   intro on screen, first to last frame, s: [$lengths]"
    echo "   frames seen changing:                     [$frames]"
    # The watcher sees the first frame after the first pass: 193 intervals of 10 ms are due.
    awk -v m="$m" 'BEGIN { printf "   median %.3f s; 193 x 10 ms = 1.930 s; ratio %.3f (goal within 10%% of 1.94 s)\n", m, m / 1.93 }'
done
