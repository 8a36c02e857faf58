#!/usr/bin/env bash
# Esc during the viewer's index build, once the temporary index holds 1 GiB and 4 GiB: the time
# from the Esc tap to the home screen's title (xdotool, polled every 10 ms), and when the
# temporary file's name is gone. Baseline in the same run: `rm` of a file of the same size,
# what the viewer waited for before it freed the file in the background.
#
# usage: bench/esc_partial.sh [BUILD_DIR=build] [RUNS=3] [SIZES_GIB="1 4"] [LIST]
# LIST: a word list whose index is larger than the largest size (default: a realistic list of
# 100 million lines is made, 4.7 GB of index).
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-3}
sizes=${3:-"1 4"}
given_list=${4:-}
viewer=$build/tarvolique
generator=$build/bench/realistic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique realistic_wordlist
bench_workdir esc-partial

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
dir=$work/list
mkdir -p "$dir"
if [[ -n $given_list ]]; then
    ln -s "$(realpath "$given_list")" "$dir/$name"
else
    "$generator" 100000000 "$dir/$name" 2>/dev/null
fi
cat "$dir/$name" >/dev/null # read from memory from now on

start_virtual_display 1920x1080
start_viewer_in "$dir"
wait_viewer_window
sleep 4 # the intro
main_title="; Use D,U,L,R,H,/,G,Q and Alt+Enter"

partial_size() { stat -c %s "$dir/$name.ind.partial-"* 2>/dev/null | head -1 || true; }
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

for gib in $sizes; do
    : >"$work/esc-$gib" && : >"$work/gone-$gib"
    for ((run = 1; run <= runs; run++)); do
        sync
        sleep 2
        xdotool key slash
        sleep 2 # the filter panel's shadow pause, then the field (longer on a busy machine)
        xdotool type --delay 30 w
        sleep 0.5
        xdotool key slash
        until [[ $(partial_size) -ge $((gib << 30)) ]]; do sleep 0.01; done
        start=$(date +%s%N)
        xdotool key Escape
        gone=
        until [[ "$(xdotool getwindowname "$window")" == *"$main_title" ]]; do
            [[ -z $gone && -z $(partial_size) ]] && gone=$(ms_since "$start")
            sleep 0.01
        done
        ms_since "$start" >>"$work/esc-$gib"
        until [[ -z $(partial_size) ]]; do sleep 0.01; done
        echo "${gone:-$(ms_since "$start")}" >>"$work/gone-$gib"
        [[ ! -e $dir/$name.ind ]] || { echo "an index was left" >&2; exit 1; }
    done
    # Baseline: removing a file of that size outright.
    : >"$work/rm-$gib"
    for ((run = 1; run <= runs; run++)); do
        dd if=/dev/zero of="$work/big" bs=1M count=$((gib * 1024)) 2>/dev/null
        start=$(date +%s%N)
        rm "$work/big"
        ms_since "$start" >>"$work/rm-$gib"
    done
done
kill -0 "$viewer_pid" 2>/dev/null || { echo "the viewer ended early" >&2; exit 1; }

for gib in $sizes; do
    row() { tr '\n' ' ' <"$work/$1"; }
    echo "== partial of $gib GiB, $runs runs"
    echo "   Esc to the home screen's title, ms: [$(row esc-$gib)] median $(median <"$work/esc-$gib") (goal <= 500)"
    echo "   temporary name gone after, ms:      [$(row gone-$gib)] median $(median <"$work/gone-$gib")"
    echo "   rm of a $gib GiB file, ms:            [$(row rm-$gib)] median $(median <"$work/rm-$gib")"
done
