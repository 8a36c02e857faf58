#!/usr/bin/env bash
# Times tarvolique-index grep against baselines measured in the same run, on a sorted list of
# realistic words (bench/realistic_wordlist) and a words-only copy of it:
#   grep -c '*ique'   against GNU grep -c 'ique$'        (a suffix: the whole list is scanned)
#   grep -c '*ab#c*'  against GNU grep -c 'ab.c'         (an infix)
#   grep -c 'PREFIX*' against look -f PREFIX             (a prefix: two binary searches)
#   grep -c '*e*'     against GNU grep -c -i e           (most lines match)
#   grep '*e*'        against GNU grep -i e              (their rows printed, into a file and
#                                                         through a pipe into wc -l)
# as whole processes, output to a file (GNU grep stops at its first match when writing to
# /dev/null), warm cache, in pairs whose order alternates. Prints the times of every run, the
# medians, the ratios, and the peak RSS of the patterns that make the most matches.
#
# usage: bench/wildcard_grep.sh [BUILD_DIR=build] [RUNS=9] [LINES=10000000] [DIR]
# The files live in a fresh directory under /tmp (TMPDIR to move it), removed at the end; with
# DIR a list there (with its index and words-only copy "words", made when missing) is used and
# kept. ONLY=dense measures the patterns most lines match alone.
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-9}
lines=${3:-10000000}
tool=$build/tarvolique-index
generator=$build/bench/realistic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index realistic_wordlist
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
command -v look >/dev/null || { echo "needs look (apt-get install bsdextrautils)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-grep-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
export LC_ALL=C
data=${4:-$work}

[[ -s $data/$name ]] || "$generator" "$lines" "$data/$name"
[[ -s $data/$name.ind ]] || "$tool" build "$data" >/dev/null
[[ -s $data/words ]] || cut -c15- "$data/$name" >"$data/words"
prefix=tarv
[[ -n $(look -f "$prefix" "$data/words" | head -1) ]] || prefix=ta
# Warm the file cache for every input.
cat "$data/$name" "$data/$name.ind" "$data/words" >/dev/null

# Runs a command with its output to a file and prints the elapsed seconds (nanosecond clock).
elapsed() {
    local out=$1 start end
    shift
    start=$(date +%s%N)
    "$@" >"$out" 2>/dev/null || true
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

clock=elapsed

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare LABEL GOAL -- OUR COMMAND... -- BASELINE COMMAND...
compare() {
    local label=$1 goal=$2 ours=() base=() run t1 t2
    shift 3
    while [[ $1 != -- ]]; do ours+=("$1"); shift; done
    shift
    base=("$@")
    : >"$work/pairs"
    for ((run = 1; run <= runs; run++)); do
        if ((run % 2)); then
            t1=$($clock "$work/ours.out" "${ours[@]}")
            t2=$($clock "$work/base.out" "${base[@]}")
        else
            t2=$($clock "$work/base.out" "${base[@]}")
            t1=$($clock "$work/ours.out" "${ours[@]}")
        fi
        echo "$t1 $t2" >>"$work/pairs"
    done
    local ours_median base_median pair_median
    ours_median=$(cut -d' ' -f1 "$work/pairs" | median)
    base_median=$(cut -d' ' -f2 "$work/pairs" | median)
    pair_median=$(awk '{ print ($2 > 0 ? $1 / $2 : 0) }' "$work/pairs" | median)
    echo "== $label"
    echo "   tarvolique-index: ${ours[*]:1} -> $(head -1 "$work/ours.out")"
    echo "   baseline:         ${base[*]} -> $(wc -l <"$work/base.out") lines, first: $(head -1 "$work/base.out")"
    echo "   elapsed s, ours:     $(cut -d' ' -f1 "$work/pairs" | tr '\n' ' ')"
    echo "   elapsed s, baseline: $(cut -d' ' -f2 "$work/pairs" | tr '\n' ' ')"
    awk -v o="$ours_median" -v b="$base_median" -v p="$pair_median" -v g="$goal" 'BEGIN {
        printf "   medians: ours %.4f s, baseline %.4f s; ratio of medians %.2f, median of paired ratios %.2f (goal <= %s)\n", o, b, (b > 0 ? o / b : 0), p, g }'
}

# Runs a command with its output into a pipe to wc -l (the count to the file); as elapsed().
elapsed_wc() {
    local out=$1 start end
    shift
    start=$(date +%s%N)
    { "$@" 2>/dev/null || true; } | wc -l >"$out"
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

echo "list: $(wc -l <"$data/$name") lines, $(($(stat -c %s "$data/$name") / 1048576)) MiB; index $(($(stat -c %s "$data/$name.ind") / 1048576)) MiB; words-only copy $(($(stat -c %s "$data/words") / 1048576)) MiB; $runs pairs"
if [[ ${ONLY:-} != dense ]]; then
    compare "suffix" 1.0 -- "$tool" grep -c '*ique' "$data" -- grep -c 'ique$' "$data/words"
    compare "infix" 1.0 -- "$tool" grep -c '*ab#c*' "$data" -- grep -c 'ab.c' "$data/words"
    compare "prefix" 2.0 -- "$tool" grep -c "$prefix*" "$data" -- look -f "$prefix" "$data/words"
fi
compare "dense count" 1.0 -- "$tool" grep -c '*e*' "$data" -- grep -c -i e "$data/words"
compare "dense rows into a file" 1.0 -- "$tool" grep '*e*' "$data" -- grep -i e "$data/words"
echo "   rows printed: $(wc -l <"$work/ours.out"), bytes $(stat -c %s "$work/ours.out"); GNU grep's bytes $(stat -c %s "$work/base.out")"
rm -f "$work/ours.out" "$work/base.out"
clock=elapsed_wc
compare "dense rows into wc -l" 1.0 -- "$tool" grep '*e*' "$data" -- grep -i e "$data/words"
clock=elapsed
[[ ${ONLY:-} == dense ]] && exit 0

# Peak resident memory of whole runs.
echo "== peak RSS (goal < 64 MiB)"
for args in "-c *" "-c *#*" "-c *e*" "-c *e#*" "*" "*e*"; do
    read -r -a argv <<<"$args"
    /usr/bin/time -f %M -o "$work/rss" "$tool" grep "${argv[@]}" "$data" >"$work/rss.out" 2>/dev/null || true
    if [[ ${argv[0]} == -c ]]; then result="$(head -1 "$work/rss.out") matches"; else result="$(wc -l <"$work/rss.out") rows printed"; fi
    awk -v k="$(cat "$work/rss")" -v a="grep $args" -v r="$result" 'BEGIN { printf "   %-16s %6.1f MiB  (%s)\n", a, k / 1024, r }'
done
