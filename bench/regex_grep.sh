#!/usr/bin/env bash
# Times tarvolique-index grep -E against ripgrep (rg -c -i, the expression anchored at both ends
# as grep -E anchors it) on a words-only copy of a sorted list of realistic words
# (bench/realistic_wordlist), as whole processes, output to a file, warm cache, in pairs whose
# order alternates; the counts must be equal. Expressions with a required string of three or
# more characters (narrowed by the n-gram index; goal <= 0.05x ripgrep) and without any
# (matched against every line; goal <= 1.0x). Then the engines themselves (bench/regex_engines:
# RE2 and Hyperscan on the same words), when built.
#
# usage: bench/regex_grep.sh [BUILD_DIR=build] [RUNS=9] [LINES=10000000] [DIR]
# Needs ripgrep (apt-get install ripgrep; the bench's alone, no test uses it). The files live in
# a fresh directory under /tmp (TMPDIR to move it), removed at the end; with DIR a list there
# (with its indexes and words-only copy "words", made when missing) is used and kept.
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-9}
lines=${3:-10000000}
tool=$build/tarvolique-index
generator=$build/bench/realistic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index realistic_wordlist
command -v rg >/dev/null || { echo "needs ripgrep (apt-get install ripgrep)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-regex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
export LC_ALL=C.UTF-8
data=${4:-$work}

[[ -s $data/$name ]] || "$generator" "$lines" "$data/$name"
[[ -s $data/$name.ind && -s $data/$name.ngrams ]] || "$tool" build --ngrams "$data" >/dev/null
[[ -s $data/words ]] || cut -c15- "$data/$name" >"$data/words"
cat "$data/$name" "$data/$name.ind" "$data/$name.ngrams" "$data/words" >/dev/null

elapsed() {
    local out=$1 start end
    shift
    start=$(date +%s%N)
    "$@" >"$out" 2>/dev/null || true
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

# compare LABEL GOAL EXPRESSION: grep -c -E EXPRESSION against rg -c -i '^(?:EXPRESSION)$'.
compare() {
    local label=$1 goal=$2 e=$3 run t1 t2
    : >"$work/pairs"
    for ((run = 1; run <= runs; run++)); do
        if ((run % 2)); then
            t1=$(elapsed "$work/ours.out" "$tool" grep -c -E "$e" "$data")
            t2=$(elapsed "$work/base.out" rg -c -i "^(?:$e)\$" "$data/words")
        else
            t2=$(elapsed "$work/base.out" rg -c -i "^(?:$e)\$" "$data/words")
            t1=$(elapsed "$work/ours.out" "$tool" grep -c -E "$e" "$data")
        fi
        echo "$t1 $t2" >>"$work/pairs"
    done
    local ours base
    ours=$(head -1 "$work/ours.out")
    base=$(head -1 "$work/base.out")
    echo "== $label: '$e'   counts: ours $ours, ripgrep ${base:-0}$([[ $ours == "${base:-0}" ]] || echo '   COUNTS DIFFER')"
    echo "   elapsed s, ours:     $(cut -d' ' -f1 "$work/pairs" | tr '\n' ' ')"
    echo "   elapsed s, ripgrep:  $(cut -d' ' -f2 "$work/pairs" | tr '\n' ' ')"
    awk -v o="$(cut -d' ' -f1 "$work/pairs" | median)" -v b="$(cut -d' ' -f2 "$work/pairs" | median)" \
        -v p="$(awk '{ print ($2 > 0 ? $1 / $2 : 0) }' "$work/pairs" | median)" -v g="$goal" 'BEGIN {
        printf "   medians: ours %.4f s, ripgrep %.4f s; ratio of medians %.3f, median of paired ratios %.3f (goal <= %s)\n", o, b, (b > 0 ? o / b : 0), p, g }'
}

echo "list: $(wc -l <"$data/$name") lines; words-only copy $(($(stat -c %s "$data/words") / 1048576)) MiB; $runs pairs"
compare "required string" 0.05 '.*tion.*'
compare "required string" 0.05 '[a-z]*(ique|esque)'
compare "required string" 0.05 '.*[^aeiou]ing'
compare "required string" 0.05 'qu[aeiou]+.*'
compare "none" 1.0 '[^aeiou]*'
compare "none" 1.0 '[b-df-hj-np-tv-z]{3}.*'
compare "none" 1.0 '.*[aeiou]{3}.*'
compare "none" 1.0 '([a-z][aeiou]){4,}'

engines=$build/bench/regex_engines
if [[ -x $engines ]]; then
    echo "== the engines on the same words (median of 3 runs each)"
    "$engines" "$data/words" 3
fi
