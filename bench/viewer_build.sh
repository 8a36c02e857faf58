#!/usr/bin/env bash
# The index build as the viewer runs it (on a worker thread while the window stays alive, with
# its progress panel once the build takes longer than half a second) against
# `tarvolique-index build` on the same list, in the same run. Both are timed the same way, from
# outside: bench/build_watch sees the temporary index file appear and the finished index take
# its name (inotify). The tool is also timed as a whole process. Then the index build against a
# `dd bs=1M` copy of a file of the index's size: the bytes it writes are the floor.
#
# usage: [COLD=1] bench/viewer_build.sh [BUILD_DIR=build] [RUNS=5] [LINES=10000000] [LIST]
# LIST: a word list to build from instead of a synthetic one of LINES lines (e.g. one that
# bench/realistic_wordlist made: 100 million lines, a build of half a minute or more).
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-5}
lines=${3:-10000000}
given_list=${4:-}
viewer=$build/tarvolique
tool=$build/tarvolique-index
generator=$build/bench/synthetic_wordlist
watcher=$build/bench/build_watch
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique tarvolique-index synthetic_wordlist build_watch
bench_workdir viewer-build

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
dir=$work/list
mkdir -p "$dir"
if [[ -n $given_list ]]; then
    ln -s "$(realpath "$given_list")" "$dir/$name"
    lines=$(wc -l <"$dir/$name")
else
    "$generator" "$lines" "$dir/$name"
fi
"$tool" build "$dir" >/dev/null
cp "$dir/$name.ind" "$work/source-of-index-size"
rm "$dir/$name.ind"
cat "$dir/$name" "$work/source-of-index-size" >/dev/null # both read from memory from now on

# watch_build OUT COMMAND...: runs the command (its output dropped) while build_watch times the
# build it starts; appends the seconds to OUT.
watch_build() {
    local out=$1
    shift
    rm -f "$work/ready"
    "$watcher" "$dir" "$name.ind" "$work/ready" >>"$out" &
    local watch_pid=$!
    until [[ -e $work/ready ]]; do sleep 0.01; done
    "$@" >/dev/null
    wait "$watch_pid"
}

start_virtual_display 1920x1080
start_viewer_in "$dir"
wait_viewer_window
sleep 4 # the intro

main_title="; Use D,U,L,R,H,/,G,Q and Alt+Enter"
# One lookup: '/', a word, '/'; the build starts when the second '/' is released.
# On a busy machine a key can go missing: the word and '/' are sent again until the build's
# file appears.
lookup() {
    xdotool key slash
    sleep 2 # the filter panel's shadow pause, then the field
    local try wait
    for try in 1 2 3 4 5; do
        xdotool type --delay 30 w
        sleep 0.5
        xdotool key slash
        for wait in $(seq 50); do
            compgen -G "$dir/$name.ind*" >/dev/null && return 0
            sleep 0.1
        done
    done
    echo "the lookup did not start a build" >&2
    exit 1
}
# Leaves the browser with a held Esc and waits for the home screen's title.
leave() {
    local tries=0
    until [[ -e $dir/$name.ind ]]; do sleep 0.05; done
    sleep 1.5 # the search cue and the panel
    xdotool keydown Escape
    sleep 0.5
    xdotool keyup Escape
    until [[ "$(xdotool getwindowname "$window")" == *"$main_title" ]]; do
        ((++tries < 100)) || { echo "the viewer did not come back home" >&2; exit 1; }
        sleep 0.1
    done
}

: >"$work/viewer" && : >"$work/tool" && : >"$work/tool-process" && : >"$work/dd"
# Every contender starts alike: the previous outputs removed, everything written flushed, and
# a moment for the system to settle, so no one pays for another's writes.
# With COLD=1 the list leaves the page cache too (dd iflag=nocache drops this file's pages
# only), so each build reads it from the disk, as a list larger than memory is read.
settle() {
    rm -f "$dir/$name.ind" "$work/dd-out"
    sync
    [[ ${COLD:-0} == 1 ]] && dd if="$dir/$name" iflag=nocache count=0 status=none
    sleep 2
}

# Processor time (user + system, all threads) of the viewer over its lookup and build, and of
# the tool over its build: what the viewer spends beyond the build itself.
: >"$work/viewer-cpu" && : >"$work/tool-cpu"
hz=$(getconf CLK_TCK)
for ((run = 1; run <= runs; run++)); do
    settle
    ticks=$(cpu_ticks)
    watch_build "$work/viewer" lookup
    awk -v t=$(($(cpu_ticks) - ticks)) -v hz="$hz" 'BEGIN { printf "%.2f\n", t / hz }' >>"$work/viewer-cpu"
    leave
    settle
    start=$(date +%s%N)
    watch_build "$work/tool" /usr/bin/time -f '%U %S' -o "$work/time" "$tool" build "$dir"
    end=$(date +%s%N)
    awk '{ printf "%.2f\n", $1 + $2 }' "$work/time" >>"$work/tool-cpu"
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }' >>"$work/tool-process"
    settle
    start=$(date +%s%N)
    dd if="$work/source-of-index-size" of="$work/dd-out" bs=1M 2>/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }' >>"$work/dd"
done
kill -0 "$viewer_pid" 2>/dev/null || { echo "the viewer ended early" >&2; exit 1; }

row() { tr '\n' ' ' <"$work/$1"; }
v=$(median <"$work/viewer")
t=$(median <"$work/tool")
p=$(median <"$work/tool-process")
d=$(median <"$work/dd")
echo "== $lines lines: list $(($(stat -L -c %s "$dir/$name") / 1048576)) MiB, index $(($(stat -c %s "$work/source-of-index-size") / 1048576)) MiB, $runs runs"
echo "   build in the viewer, s:        [$(row viewer)]"
echo "   tarvolique-index build, s:     [$(row tool)]"
echo "   tarvolique-index as a process: [$(row tool-process)]"
echo "   cpu s, viewer over the build:  [$(row viewer-cpu)] median $(median <"$work/viewer-cpu")"
echo "   cpu s, tarvolique-index build: [$(row tool-cpu)] median $(median <"$work/tool-cpu")"
echo "   dd bs=1M of the index's size:  [$(row dd)]"
awk -v v="$v" -v t="$t" -v p="$p" -v d="$d" 'BEGIN {
    printf "   medians: viewer %.3f s, tool %.3f s (whole process %.3f s), dd %.3f s\n", v, t, p, d
    printf "   viewer / tool = %.2f (goal <= 1.05)\n", v / t
    printf "   tool process / dd = %.2f (goal <= 1.00)\n", p / d }'
