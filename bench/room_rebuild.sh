#!/usr/bin/env bash
# A rebuild in a folder with room for one index only: a small tmpfs (needs root: mount) that
# holds the word list and one and a half times its index. Measures, with the commands shown:
#   - `build` in a folder without room for the index: how soon it stops, and its message;
#   - `build` there with room: the time of a first build;
#   - `touch LIST; build --force`: the stale index goes first (one line on stderr) and the
#     rebuild succeeds, against the first build's time;
#   - `build --force` over the list's own index: stops with the room message, index kept;
#   - the viewer's rebuild of the stale index in the same folder (its lookup finds the index
#     rebuilt and the list's own).
#
# usage: bench/room_rebuild.sh [BUILD_DIR=build] [LINES=2000000] [RUNS=3]
set -euo pipefail

build=$(realpath "${1:-build}")
lines=${2:-2000000}
runs=${3:-3}
tool=$build/tarvolique-index
viewer=$build/tarvolique
generator=$build/bench/realistic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique tarvolique-index realistic_wordlist
[[ $(id -u) == 0 ]] || { echo "needs root (mounts a small tmpfs)" >&2; exit 1; }
bench_workdir room-rebuild

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
"$generator" "$lines" "$work/$name" 2>/dev/null
list_bytes=$(stat -c %s "$work/$name")
index_bytes=$((lines * 47))

# mount_room DIR BYTES: a tmpfs of BYTES (rounded up to whole MiB) at DIR with the list in it.
mounts=()
mount_room() {
    mkdir -p "$1"
    mount -t tmpfs -o size=$((($2 + 1048575) / 1048576))m tmpfs "$1"
    mounts+=("$1")
    cp "$work/$name" "$1/"
}
unmount_all() {
    # The viewer runs in one of them: it ends first.
    [[ -n $viewer_pid ]] && kill "$viewer_pid" 2>/dev/null && { wait "$viewer_pid" 2>/dev/null || true; }
    viewer_pid=
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
    bench_cleanup
}
trap unmount_all EXIT

# seconds COMMAND...: runs it with its output in $work/out and $work/err, prints the seconds;
# the exit status goes to $work/status.
seconds() {
    local start end status=0
    start=$(date +%s%N)
    "$@" >"$work/out" 2>"$work/err" || status=$?
    end=$(date +%s%N)
    echo "$status" >"$work/status"
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

small=$work/small
roomy=$work/roomy
mount_room "$small" $((list_bytes + index_bytes / 2))
mount_room "$roomy" $((list_bytes + index_bytes * 3 / 2))
echo "== $lines lines: list $((list_bytes / 1048576)) MiB, index $((index_bytes / 1048576)) MiB"
echo "   folder without room: tmpfs of $(df -B1M --output=size "$small" | tail -1 | tr -d ' ') MiB;" \
    "folder with room for one index: $(df -B1M --output=size "$roomy" | tail -1 | tr -d ' ') MiB"

: >"$work/t-noroom" && : >"$work/t-first" && : >"$work/t-rebuild" && : >"$work/t-own"
for ((run = 1; run <= runs; run++)); do
    seconds "$tool" build "$small" >>"$work/t-noroom"
    [[ $(cat "$work/status") != 0 && ! -e $small/$name.ind ]] || { echo "build without room did not stop" >&2; exit 1; }
    noroom_message=$(cat "$work/err")

    rm -f "$roomy/$name.ind"
    sync
    seconds "$tool" build "$roomy" >>"$work/t-first"
    [[ $(cat "$work/status") == 0 ]] || { echo "first build failed: $(cat "$work/err")" >&2; exit 1; }

    touch "$roomy/$name"
    sync
    seconds "$tool" build --force "$roomy" >>"$work/t-rebuild"
    [[ $(cat "$work/status") == 0 ]] || { echo "rebuild failed: $(cat "$work/err")" >&2; exit 1; }
    rebuild_message=$(cat "$work/err")

    seconds "$tool" build --force "$roomy" >>"$work/t-own"
    [[ $(cat "$work/status") != 0 && -e $roomy/$name.ind ]] || { echo "--force over the list's own index did not stop" >&2; exit 1; }
    own_message=$(cat "$work/err")
done

row() { tr '\n' ' ' <"$work/$1"; }
echo "   $tool build SMALL (no room), s:            [$(row t-noroom)] median $(median <"$work/t-noroom")"
echo "      says: $noroom_message"
echo "   $tool build ROOMY (first build), s:         [$(row t-first)] median $(median <"$work/t-first")"
echo "   touch LIST; $tool build --force ROOMY, s:   [$(row t-rebuild)] median $(median <"$work/t-rebuild")"
echo "      says: $rebuild_message"
echo "   $tool build --force ROOMY (own index), s:   [$(row t-own)] median $(median <"$work/t-own")"
echo "      says: $own_message"
awk -v f="$(median <"$work/t-first")" -v r="$(median <"$work/t-rebuild")" \
    'BEGIN { printf "   rebuild of the stale index / first build = %.2f\n", r / f }'

# The viewer's rebuild of a stale index in the folder with room for one.
touch "$roomy/$name"
start_virtual_display 1920x1080
start_viewer_in "$roomy"
wait_viewer_window
sleep 4 # the intro
xdotool key slash
sleep 1
xdotool type --delay 30 w
xdotool key slash
for _ in $(seq 600); do
    [[ -e $roomy/$name.ind && $(stat -c %Y.%y "$roomy/$name.ind") == $(stat -c %Y.%y "$roomy/$name") ]] && break
    sleep 0.1
done
if [[ -e $roomy/$name.ind && $(stat -c %y "$roomy/$name.ind") == $(stat -c %y "$roomy/$name") ]]; then
    echo "   viewer: rebuilt the stale index in the folder with room for one (index carries the list's time)"
else
    echo "   viewer: the stale index was NOT rebuilt" >&2
    exit 1
fi
