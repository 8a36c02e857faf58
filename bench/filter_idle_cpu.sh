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
bench_workdir filter-bench

start_virtual_display "$desktop"
start_viewer_in "$work"
wait_viewer_window


# share_over: processor share of the viewer over the window, in percent of one core.
share_over() {
    local start_ticks start_ns
    start_ticks=$(cpu_ticks)
    start_ns=$(date +%s%N)
    sleep "$seconds"
    share_since "$start_ticks" "$start_ns"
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
