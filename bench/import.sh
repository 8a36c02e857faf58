#!/usr/bin/env bash
# Times tarvolique-index import against `LC_ALL=C sort -u --parallel=2 -S 1G` of the same word
# file, measured in the same run: WORDS words of bench/realistic_wordlist --words (realistic
# words in random order, a fifth of them repeats), made into the list and its line index by
# import (default memory, 1 GiB), and sorted with repeats dropped by GNU sort on two threads
# with a 1 GiB buffer. Whole processes, output to files in the work folder, warm cache, on two
# cores (taskset 0,1), in pairs whose order alternates. Prints each run's time and peak RSS
# (/usr/bin/time -v), the medians, the ratio import / sort, and whether import's words are
# sort -u's.
#
# usage: bench/import.sh [BUILD_DIR=build] [RUNS=3] [WORDS=100000000] [WORK_DIR]
# The files live in a fresh directory under /tmp (TMPDIR to move it), removed at the end; with
# WORK_DIR the word file there ("words.txt", made when missing) is used and kept.
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-3}
words=${3:-100000000}
tool=$build/tarvolique-index
generator=$build/bench/realistic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index realistic_wordlist
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-import-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
data=${4:-$work}
name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
[[ -s $data/words.txt ]] || "$generator" --words "$words" "$data/words.txt"
cores=(taskset -c 0,1)

# run LABEL COMMAND...: the command's wall time and peak RSS, appended to $work/LABEL.
run() {
    local label=$1
    shift
    /usr/bin/time -v -o "$work/time.txt" "${cores[@]}" "$@" >"$work/out.txt" 2>"$work/err.txt" ||
        { cat "$work/err.txt" >&2; exit 1; }
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = t[n] + 60 * t[n - 1] + (n > 2 ? 3600 * t[1] : 0) }
                /Maximum resident set size/ { kb = $2 }
                END { printf "%.2f %d\n", s, kb }' "$work/time.txt" >>"$work/$label"
    printf '%-7s %s s, %s KiB\n' "$label" $(tail -1 "$work/$label")
}
import_once() {
    rm -rf "$work/list" && mkdir "$work/list"
    run import "$tool" import "$data/words.txt" "$work/list"
}
sort_once() { run sort env LC_ALL=C sort -u --parallel=2 -S 1G -o "$work/sorted.txt" "$data/words.txt"; }

cat "$data/words.txt" >/dev/null # warm
for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then import_once; sort_once; else sort_once; import_once; fi
done

# The same words: import's list, its words alone, against sort -u.
cut -c15- "$work/list/$name" | LC_ALL=C sort -S 1G --parallel=2 >"$work/imported.txt"
cmp -s "$work/imported.txt" "$work/sorted.txt" && same=yes || same=NO

med() { cut -d' ' -f"$2" "$work/$1" | median; }
echo "words: $(wc -l <"$data/words.txt"), distinct: $(wc -l <"$work/sorted.txt"), same words: $same"
printf 'median import %s s (max RSS %s KiB), sort -u %s s (max RSS %s KiB); import / sort %.3f\n' \
    "$(med import 1)" "$(med import 2)" "$(med sort 1)" "$(med sort 2)" \
    "$(awk -v a="$(med import 1)" -v b="$(med sort 1)" 'BEGIN { print a / b }')"
