#!/usr/bin/env bash
# Times `tarvolique-index find WORD` against `look WORD` on a words-only copy of the same list, as
# whole processes with their output going to a file. Each sample is a batch of BATCH runs of one
# command with random words of the list; the two commands take turns, sample by sample, and the
# medians and their ratio are printed.
#
# usage: bench/find_vs_look.sh [BUILD_DIR=build] [LINES=10000000] [SAMPLES=15] [BATCH=20]
set -euo pipefail

build=$(realpath "${1:-build}")
lines=${2:-10000000}
samples=${3:-15}
batch=${4:-20}
tool=$build/tarvolique-index
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index synthetic_wordlist
generator=$build/bench/synthetic_wordlist
command -v look >/dev/null || { echo "needs look (apt-get install bsdextrautils)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-find-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'

"$generator" "$lines" "$work/$name"
"$tool" build "$work" >/dev/null
# The words alone, in the same (byte) order: what look searches.
cut -c15- "$work/$name" | sed 's/ *$//' >"$work/words"
mapfile -t words < <(shuf -n "$batch" --random-source=<(yes) "$work/words")

now() { date +%s%N; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: >"$work/find.ns"
: >"$work/look.ns"
for ((s = 0; s < samples; s++)); do
    start=$(now)
    for w in "${words[@]}"; do "$tool" find "$w" "$work" >"$work/out" || true; done
    echo $(($(now) - start)) >>"$work/find.ns"
    start=$(now)
    for w in "${words[@]}"; do LC_ALL=C look "$w" "$work/words" >"$work/out" || true; done
    echo $(($(now) - start)) >>"$work/look.ns"
done
find_ns=$(median <"$work/find.ns")
look_ns=$(median <"$work/look.ns")
awk -v f="$find_ns" -v l="$look_ns" -v b="$batch" -v n="$lines" -v s="$samples" 'BEGIN {
    printf "%d lines, median of %d samples of %d runs each\n", n, s, b
    printf "tarvolique-index find: %.3f ms a run\n", f / b / 1e6
    printf "look:                  %.3f ms a run\n", l / b / 1e6
    printf "find / look:           %.2f\n", f / l
}'
