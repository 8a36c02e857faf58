#!/usr/bin/env bash
# The choice between the n-gram index and the scan, cold, against each way alone and GNU grep
# in the same run, on a list of realistic words (bench/realistic_wordlist) and a words-only copy:
# for each pattern of the table, grep -c through the tool (the way its reads' cost chooses),
# through the n-gram index whenever it can answer (bench/ngram_way index), by the scan alone
# (ngram_way scan) and GNU grep -c -i on the words-only copy, each whole process with the page
# cache dropped before it (needs root), counts checked equal; then the time to the first row of
# the tool's grep, cold, read from a pipe. Ratios: chosen / GNU grep, chosen / the better way.
# The way column: what the choice took in a cold run of its own ("index", "list" or "line").
# With DISK set (for instance DISK="steady-disk 120 120 150 150 --", an ordinary disk) every
# command runs under it.
#
# usage: bench/ngram_costs.sh [BUILD_DIR=build] [LINES=100000000] [DIR]
# Without DIR the files live in a fresh directory under TMPDIR (default /tmp), removed at the
# end; with DIR an existing list there (with its indexes and "words") is used and kept.
# LIMIT (seconds, default 300) ends a way alone that takes longer; its time is then shown as
# ">LIMIT".
set -euo pipefail

build=$(realpath "${1:-build}")
lines=${2:-100000000}
dir=${3:-}
tool=$build/tarvolique-index
way=$build/bench/ngram_way
generator=$build/bench/realistic_wordlist
limit=${LIMIT:-300}
read -r -a disk <<<"${DISK:-}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index realistic_wordlist ngram_way
[[ $(id -u) -eq 0 ]] || echo "not root: the cold runs are not cold" >&2

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
if [[ -z $dir ]]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-costs-bench.XXXXXX")
    trap 'rm -rf "$dir"' EXIT
fi
export LC_ALL=C
list=$dir/$name
[[ -s $list ]] || "$generator" "$lines" "$list" 2>/dev/null
[[ -s $list.ind ]] || "$tool" build "$dir" >/dev/null
[[ -s $list.ngrams ]] || "$tool" build --ngrams "$dir" >/dev/null
[[ -s $dir/words ]] || cut -c15- "$list" >"$dir/words"
echo "list: $(wc -l <"$list") lines, $(stat -c %s "$list") bytes; words-only copy $(stat -c %s "$dir/words") bytes; n-gram index $(stat -c %s "$list.ngrams") bytes${DISK:+; disk: $DISK}"

drop() { [[ $(id -u) -eq 0 ]] && { sync; echo 3 >/proc/sys/vm/drop_caches; } || true; }
# cold COMMAND...: elapsed seconds of one run from a dropped cache, output to $dir/out; ">LIMIT"
# when it took longer. The shell's own clock.
cold() {
    local start end status=0
    drop
    start=$EPOCHREALTIME
    (cd "$dir" && timeout "$limit" "${disk[@]}" "$@") >"$dir/out" 2>/dev/null || status=$?
    end=$EPOCHREALTIME
    if ((status == 124)); then echo ">$limit"; else awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'; fi
}
# first PATTERN: seconds from the start of the tool's grep to its first row, cold.
first() {
    local start
    drop
    start=$EPOCHREALTIME
    (cd "$dir" && timeout "$limit" "${disk[@]}" "$tool" grep "$1" "$dir" 2>/dev/null || true) |
        { read -r _ || true; awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", e - s }'; cat >/dev/null; }
}

printf '%-9s %9s %5s %9s %9s %9s %9s %9s %8s %8s\n' pattern count way chosen index scan "GNU grep" \
    "1st row" "/grep" "/better"
while read -r pattern regex; do
    c=$(cold "$tool" grep -c "$pattern" "$dir")
    count=$(cat "$dir/out")
    cold "$way" chosen "$dir" "$pattern" >/dev/null # the way taken, cold, as the tool's
    taken=$(cut -d' ' -f2- "$dir/out")
    i=$(cold "$way" index "$dir" "$pattern")
    s=$(cold "$way" scan "$dir" "$pattern")
    [[ $(cut -d' ' -f1 "$dir/out") == "$count" ]] || echo "count differs: scan $(cat "$dir/out")"
    g=$(cold grep -c -i "$regex" "$dir/words")
    [[ $(cat "$dir/out") == "$count" ]] || echo "count differs: GNU grep $(cat "$dir/out")"
    f=$(first "$pattern")
    awk -v p="$pattern" -v n="$count" -v w="${taken// /-}" -v c="$c" -v i="$i" -v s="$s" -v g="$g" -v f="$f" 'BEGIN {
        better = (i ~ />/) ? s : ((s ~ />/) ? i : (i < s ? i : s))
        printf "%-9s %9s %5s %9s %9s %9s %9.3f %9s %8.2f %8.2f\n", p, n, substr(w, 1, 5), c, i, s, g, f, c / g, c / better }'
done <<'EOF2'
*ique ique$
*ing ing$
*ation ation$
c*ing ^c.*ing$
*a#e a.e$
*qx* qx
*zzy* zzy
*ab#c* ab.c
##### ^.....$
*tion*ly tion.*ly$
*e* e
EOF2
