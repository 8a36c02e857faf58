#!/usr/bin/env bash
# The viewer's processor share while the filter panel waits for typing (its cursor box blinking)
# in a real window under Xvfb, against a baseline measured in the same run: the same viewer
# resting on the home screen after its intro. Shares are of one core, from utime + stime in
# /proc/PID/stat over the measuring window. Goal: under 3% with the panel open.
#
# usage: bench/filter_idle_cpu.sh [BUILD_DIR=build] [SECONDS=10] [DESKTOP=1920x1080]
set -euo pipefail

build=$(realpath "${1:-build}")
seconds=${2:-10}
desktop=${3:-1920x1080}
viewer=$build/tarvolique
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-display.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-filter-bench.XXXXXX")
viewer_pid=
cleanup() {
    [[ -n $viewer_pid ]] && kill "$viewer_pid" 2>/dev/null && { wait "$viewer_pid" 2>/dev/null || true; }
    stop_virtual_display
    rm -rf "$work"
}
trap cleanup EXIT

printf 'drivers = wave\n[wave]\nfile = %s\n' "$work/tones.wav" >"$work/alsoft.conf"
start_virtual_display "$desktop"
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

# share_over: processor share of the viewer over the window, in percent of one core.
share_over() {
    local start_ticks end_ticks start_ns end_ns
    start_ticks=$(cpu_ticks)
    start_ns=$(date +%s%N)
    sleep "$seconds"
    end_ticks=$(cpu_ticks)
    end_ns=$(date +%s%N)
    awk -v t=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" -v ns=$((end_ns - start_ns)) \
        'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'
}

sleep 6 # the intro glides to its end, then the home screen waits for a key
home=$(share_over)

# '/' pressed and released opens the filter panel, which then waits for typing.
xdotool key slash
sleep 1.5 # the shadow's pause, then the panel
[[ "$(xdotool getwindowname "$window")" == *"; Use Alt+Enter" ]] ||
    { echo "the filter panel did not open" >&2; exit 1; }
panel=$(share_over)
kill -0 "$viewer_pid" 2>/dev/null || { echo "the viewer ended early" >&2; exit 1; }

echo "viewer processor share over ${seconds} s, desktop ${desktop}"
echo "  baseline: home screen at rest        ${home}% of one core"
echo "  filter panel waiting, cursor blinking ${panel}% of one core (goal < 3)"
