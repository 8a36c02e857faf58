#!/usr/bin/env bash
# How fast a whole-list wildcard scan goes, against baselines measured in the same run:
#   - first-line latency: `tarvolique-index grep '*u' DIR | head -1` (the first row reaches the
#     reader while the scan goes on), warm and with the page cache dropped;
#   - whole scans, `tarvolique-index grep -c` of '*zzy*' (a rare infix), '*ique' (a suffix) and
#     '#####' (no literal byte), against `cat LIST > /dev/null` (the bytes of the word list at
#     the disk's pace) and GNU `grep -c` of 'zzy', 'ique$' and '^.....$' on a words-only copy,
#     cold (page cache dropped before every run) and warm, with elapsed, user and system
#     seconds from /usr/bin/time;
#   - for reference, '#####' over the line index itself (a folder holding only the index), as
#     every scan without a literal byte read it before.
# Runs alternate in order; medians and the ratios to cat are printed.
#
# usage: sudo bench/scan_pace.sh [BUILD_DIR=build] [LINES=100000000] [RUNS=3] [LIST_DIR]
# Dropping the page cache needs root (echo 3 > /proc/sys/vm/drop_caches); without it only the
# warm figures are measured. The list (bench/realistic_wordlist), its index and the words-only
# copy live in a fresh directory under /tmp (TMPDIR to move it), removed at the end; give
# LIST_DIR to use a folder that already holds a list and its index (left as it is, but for the
# words-only copy made beside the work files).
set -euo pipefail

build=$(realpath "${1:-build}")
lines=${2:-100000000}
runs=${3:-3}
given=${4:-}
tool=$build/tarvolique-index
generator=$build/bench/realistic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index realistic_wordlist
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-scan-pace.XXXXXX")
trap 'rm -rf "$work"' EXIT
name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
export LC_ALL=C

if [[ -n $given ]]; then
    dir=$(realpath "$given")
else
    dir=$work/list
    mkdir "$dir"
    "$generator" "$lines" "$dir/$name"
    "$tool" build "$dir" >/dev/null
fi
list=$dir/$name
cut -c15- "$list" >"$work/words"

can_drop=0
[[ -w /proc/sys/vm/drop_caches ]] && can_drop=1
drop_cache() { sync; echo 3 >/proc/sys/vm/drop_caches; }
warm_up() { cat "$list" "$list.ind" "$work/words" >/dev/null; }

# timed MODE COMMAND...: runs the command with its output to a file, after dropping the cache
# when MODE is cold; prints "elapsed user system" in seconds.
timed() {
    local mode=$1
    shift
    [[ $mode == cold ]] && drop_cache
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$work/out" 2>/dev/null || true
    cat "$work/time"
}

# first_line MODE: milliseconds until the first row of grep '*u' reaches a reader, and until the
# whole pipeline has ended (bash's own clock: no process started to read it).
first_line() {
    [[ $1 == cold ]] && drop_cache
    local start got ended
    start=$EPOCHREALTIME
    # The pipe's writer ends on SIGPIPE, as GNU grep does: no failure of the bench.
    "$tool" grep '*u' "$dir" | { IFS= read -r row; echo "$EPOCHREALTIME" >"$work/got"; echo "$row" >"$work/row"; } || true
    ended=$EPOCHREALTIME
    got=$(cat "$work/got")
    awk -v s="$start" -v g="$got" -v e="$ended" 'BEGIN { printf "%.1f %.1f\n", (g - s) * 1000, (e - s) * 1000 }'
}

# column N: the median of column N of the lines on standard input.
column() { awk -v n="$1" '{ print $n }' | median; }

# report LABEL FILE [CAT_FILE]: medians of elapsed, user and system seconds; ratios to cat.
report() {
    local label=$1 file=$2 cat_file=${3:-}
    local e u s
    e=$(column 1 <"$file")
    u=$(column 2 <"$file")
    s=$(column 3 <"$file")
    if [[ -n $cat_file ]]; then
        awk -v l="$label" -v e="$e" -v u="$u" -v s="$s" -v ce="$(column 1 <"$cat_file")" \
            -v cs="$(column 3 <"$cat_file")" 'BEGIN {
            printf "   %-34s %7.2f s elapsed (%.2fx cat), user %6.2f s, system %6.2f s (cat %.2f s)\n",
                l, e, (ce > 0 ? e / ce : 0), u, s, cs }'
    else
        awk -v l="$label" -v e="$e" -v u="$u" -v s="$s" 'BEGIN {
            printf "   %-34s %7.2f s elapsed,             user %6.2f s, system %6.2f s\n", l, e, u, s }'
    fi
    echo "      runs: $(awk '{ printf "%s/%s/%s  ", $1, $2, $3 }' "$file")"
}

echo "list: $(wc -l <"$list") lines, $(($(stat -c %s "$list") / 1048576)) MiB;" \
    "index $(($(stat -c %s "$list.ind") / 1048576)) MiB; words-only copy" \
    "$(($(stat -c %s "$work/words") / 1048576)) MiB; $runs runs each; $(nproc) processors"

modes=(warm)
((can_drop)) && modes=(cold warm)
for mode in "${modes[@]}"; do
    echo "== first row of grep '*u' | head -1, $mode (ms to the first row, ms to the pipeline's end)"
    [[ $mode == warm ]] && warm_up
    for ((run = 1; run <= runs; run++)); do first_line "$mode"; done | tee "$work/first"
    echo "   median: $(column 1 <"$work/first") ms to the first row, $(column 2 <"$work/first") ms to the end; row: $(cat "$work/row")"
done

patterns=('*zzy*' '*ique' '#####')
regexes=('zzy' 'ique$' '^.....$')
for mode in "${modes[@]}"; do
    echo "== whole scans, $mode (elapsed/user/system s)"
    [[ $mode == warm ]] && warm_up
    : >"$work/cat-$mode"
    for ((run = 1; run <= runs; run++)); do timed "$mode" cat "$list" >>"$work/cat-$mode"; done
    report "cat LIST > /dev/null" "$work/cat-$mode"
    for i in "${!patterns[@]}"; do
        : >"$work/ours"
        : >"$work/gnu"
        for ((run = 1; run <= runs; run++)); do
            if ((run % 2)); then
                timed "$mode" "$tool" grep -c "${patterns[i]}" "$dir" >>"$work/ours"
                count=$(cat "$work/out")
                timed "$mode" grep -c "${regexes[i]}" "$work/words" >>"$work/gnu"
            else
                timed "$mode" grep -c "${regexes[i]}" "$work/words" >>"$work/gnu"
                timed "$mode" "$tool" grep -c "${patterns[i]}" "$dir" >>"$work/ours"
                count=$(cat "$work/out")
            fi
        done
        report "grep -c '${patterns[i]}' ($count)" "$work/ours" "$work/cat-$mode"
        report "GNU grep -c '${regexes[i]}' on words" "$work/gnu" "$work/cat-$mode"
    done
done

# The line index read in place of the list: a folder with the index alone (a link to it).
mkdir "$work/index-only"
ln -s "$list.ind" "$work/index-only/$name.ind"
for mode in "${modes[@]}"; do
    echo "== '#####' over the line index instead of the list, $mode"
    [[ $mode == warm ]] && cat "$list.ind" >/dev/null
    : >"$work/ours"
    for ((run = 1; run <= runs; run++)); do
        timed "$mode" "$tool" grep -c '#####' "$work/index-only" >>"$work/ours"
    done
    report "grep -c '#####' ($(cat "$work/out"))" "$work/ours" "$work/cat-$mode"
done
