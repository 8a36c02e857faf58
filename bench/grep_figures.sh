#!/usr/bin/env bash
# Times what grep counts of a pattern's matches against its plain --count, in the same run, on a
# sorted list of realistic words (bench/realistic_wordlist) with its n-gram index:
#   grep --by-corpus PATTERN, grep --distinct PATTERN (rows into a file), grep --count --distinct
#   grep --count --corpus=CODES PATTERN, grep --count --case-sensitive PATTERN
# each against grep --count PATTERN, and a pattern with a class against GNU grep -c on the
# words-only copy; whole processes, output to a file, warm cache, in pairs whose order
# alternates. Prints every run's time, the medians and the ratios.
#
# usage: bench/grep_figures.sh [BUILD_DIR=build] [RUNS=9] [LINES=10000000] [DIR] [PATTERN='*ique']
# The files live in a fresh directory under /tmp (TMPDIR to move it), removed at the end; with
# DIR a list there (with its indexes, made when missing) is used and kept.
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-9}
lines=${3:-10000000}
pattern=${5:-'*ique'}
tool=$build/tarvolique-index
generator=$build/bench/realistic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index realistic_wordlist

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-figures-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
export LC_ALL=C
data=${4:-$work}

[[ -s $data/$name ]] || "$generator" "$lines" "$data/$name"
[[ -s $data/$name.ind ]] || "$tool" build "$data" >/dev/null
[[ -s $data/$name.ngrams ]] || "$tool" build --ngrams "$data" >/dev/null
[[ -s $data/words ]] || cut -c15- "$data/$name" >"$data/words"
cat "$data/$name" "$data/$name.ind" "$data/$name.ngrams" "$data/words" >/dev/null

# Runs a command with its output to a file and prints the elapsed seconds (nanosecond clock).
elapsed() {
    local out=$1 start end
    shift
    start=$(date +%s%N)
    "$@" >"$out" 2>/dev/null || true
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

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
            t1=$(elapsed "$work/ours.out" "${ours[@]}")
            t2=$(elapsed "$work/base.out" "${base[@]}")
        else
            t2=$(elapsed "$work/base.out" "${base[@]}")
            t1=$(elapsed "$work/ours.out" "${ours[@]}")
        fi
        echo "$t1 $t2" >>"$work/pairs"
    done
    local ours_median base_median pair_median
    ours_median=$(cut -d' ' -f1 "$work/pairs" | median)
    base_median=$(cut -d' ' -f2 "$work/pairs" | median)
    pair_median=$(awk '{ print ($2 > 0 ? $1 / $2 : 0) }' "$work/pairs" | median)
    echo "== $label"
    echo "   ours:     ${ours[*]:1} -> $(wc -l <"$work/ours.out") lines, last: $(tail -1 "$work/ours.out")"
    echo "   baseline: ${base[*]:1} -> $(tail -1 "$work/base.out")"
    echo "   elapsed s, ours:     $(cut -d' ' -f1 "$work/pairs" | tr '\n' ' ')"
    echo "   elapsed s, baseline: $(cut -d' ' -f2 "$work/pairs" | tr '\n' ' ')"
    awk -v o="$ours_median" -v b="$base_median" -v p="$pair_median" -v g="$goal" 'BEGIN {
        printf "   medians: ours %.4f s, baseline %.4f s; ratio of medians %.2f, median of paired ratios %.2f (goal <= %s)\n", o, b, (b > 0 ? o / b : 0), p, g }'
}

echo "list: $(wc -l <"$data/$name") lines; pattern '$pattern'; $runs pairs"
count=("$tool" grep --count "$pattern" "$data")
compare "by corpus" 1.2 -- "$tool" grep --by-corpus "$pattern" "$data" -- "${count[@]}"
compare "distinct words, rows" 1.2 -- "$tool" grep --distinct "$pattern" "$data" -- "${count[@]}"
compare "distinct words, counted" 1.2 -- "$tool" grep --count --distinct "$pattern" "$data" -- "${count[@]}"
compare "two corpora" 1.2 -- "$tool" grep --count --corpus=AHD,OED "$pattern" "$data" -- "${count[@]}"
compare "case as written" 1.2 -- "$tool" grep --count --case-sensitive "$pattern" "$data" -- "${count[@]}"
compare "a class, against GNU grep" 1.0 -- "$tool" grep --count 'c[aeiou]t*' "$data" -- grep -c -i '^c[aeiou]t' "$data/words"
compare "a class of a few letters inside, against GNU grep" 1.0 -- "$tool" grep --count '*q[xz]*' "$data" -- grep -c -i 'q[xz]' "$data/words"
