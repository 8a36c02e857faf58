#!/usr/bin/env bash
# The n-gram index against the scan and GNU grep, measured in the same run on a list of
# realistic words (bench/realistic_wordlist) and a words-only copy of it:
#   build time and peak RSS of the line index and of the n-gram index, and their sizes;
#   grep -c of rare infixes ('*qx*', '*ab#c*', '*zzy*'), endings ('*ique', '*ing', '*ation',
#   '*a#e'), a beginning with an ending ('c*ing'), a beginning ('ab*'), '#####' and a pattern
#   most lines match ('*e*'), each through the n-gram index, by the scan (the n-gram file set
#   aside) and by GNU grep -c -i ('qx', 'ique$', ..., 'e') on the words-only copy, with both
#   counts (they must be equal);
# cold (page cache dropped before each run: needs root) and warm (median of RUNS); then the rows
# of '*ing' and '*e*' printed into wc -l against GNU grep's lines, warm. Whole processes, output
# to a file (or a pipe into wc -l).
#
# usage: bench/ngram_index.sh [BUILD_DIR=build] [LINES=100000000] [RUNS=5] [DIR]
# Without DIR the files live in a fresh directory under TMPDIR (default /tmp), removed at the
# end; with DIR an existing list there is used (and kept), else made there.
# With BUILD_ONLY=1 only the builds are measured, warm: RUNS times the line index and then the
# n-gram index, back to back; medians (elapsed and processor time), their ratio, the largest
# peak RSS and the sizes. BASELINE=OTHER_BUILD_DIR measures that build's tool too, in turn with
# this one in every round (on a shared machine both meet the same load).
set -euo pipefail

build=$(realpath "${1:-build}")
lines=${2:-100000000}
runs=${3:-5}
dir=${4:-}
tool=$build/tarvolique-index
generator=$build/bench/realistic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index realistic_wordlist
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || echo "not root: the cold runs are not cold" >&2

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
if [[ -z $dir ]]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-ngram-bench.XXXXXX")
    trap 'rm -rf "$dir"' EXIT
fi
export LC_ALL=C
list=$dir/$name
ngrams=$list.ngrams

[[ -s $list ]] || "$generator" "$lines" "$list" 2>/dev/null
[[ -n ${BUILD_ONLY:-} || -s $dir/words ]] || cut -c15- "$list" >"$dir/words"
echo "list: $(wc -l <"$list") lines, $(stat -c %s "$list") bytes"

drop() { [[ $(id -u) -eq 0 ]] && { sync; echo 3 >/proc/sys/vm/drop_caches; } || true; }
# timed LABEL COMMAND...: elapsed, user and system seconds and peak RSS of the command.
timed() {
    local label=$1
    shift
    /usr/bin/time -f "$label %e s elapsed, %U s user, %S s system, %M KiB peak" "$@" \
        >"$dir/out" 2>"$dir/time" || true
    tail -1 "$dir/time"
}

if [[ -n ${BUILD_ONLY:-} ]]; then
    cat "$list" >/dev/null
    # Each round builds the line index and then the n-gram index, with the tool of BASELINE
    # (another build directory) first when it is set: elapsed seconds, peak KiB and processor
    # seconds (user + system) of each build, one line a build.
    for ((r = 0; r < runs; r++)); do
        for t in ${BASELINE:+"$BASELINE/tarvolique-index"} "$tool"; do
            label=$([[ $t == "$tool" ]] && echo "" || echo "baseline-")
            rm -f "$list.ind" "$ngrams"
            /usr/bin/time -f "${label}index %e %M %U %S" "$t" build "$dir" >"$dir/out" 2>"$dir/time"
            tail -1 "$dir/time"
            /usr/bin/time -f "${label}ngrams %e %M %U %S" "$t" build --ngrams "$dir" >"$dir/out" \
                2>"$dir/time"
            tail -1 "$dir/time"
        done
    done >"$dir/builds"
    cat "$dir/builds"
    for label in ${BASELINE:+baseline-} ""; do
        of() { awk -v k="$label$1" '$1 == k { print '"$2"' }' "$dir/builds" | median; }
        awk -v l="$([[ -n $label ]] && echo baseline || echo "this build")" -v i="$(of index '$2')" -v n="$(of ngrams '$2')" \
            -v ic="$(of index '$4 + $5')" -v nc="$(of ngrams '$4 + $5')" -v runs="$runs" 'BEGIN {
            printf "%s, median of %d: line index %.2f s (%.2f s processor), n-gram index %.2f s (%.2f s processor), ratio %.2f\n",
                l, runs, i, ic, n, nc, n / i }'
        awk -v k="$label" '$1 == k "index" && $3 > i { i = $3 } $1 == k "ngrams" && $3 > n { n = $3 }
            END { printf "  peak RSS: line index %d KiB, n-gram index %d KiB\n", i, n }' "$dir/builds"
    done
    echo "sizes: line index $(stat -c %s "$list.ind"), n-gram index $(stat -c %s "$ngrams") bytes"
    exit 0
fi

echo "== build (cold list)"
rm -f "$list.ind" "$ngrams"
drop
timed "line index" "$tool" build "$dir"
drop
timed "n-gram index" "$tool" build --ngrams "$dir"
index_bytes=$(stat -c %s "$list.ind")
ngram_bytes=$(stat -c %s "$ngrams")
awk -v i="$index_bytes" -v n="$ngram_bytes" -v l="$(stat -c %s "$list")" 'BEGIN {
    printf "sizes: list %.0f, line index %.0f, n-gram index %.0f bytes (%.3f of the line index)\n",
        l, i, n, n / i }'

# seconds COMMAND...: elapsed seconds of one run, output to a file. The shell's own clock: a
# `date` process on either side would add its start-up to a run of a few milliseconds.
seconds() {
    local start end
    start=$EPOCHREALTIME
    "$@" >"$dir/out" 2>/dev/null || true
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
warm() {
    local r
    for ((r = 0; r < runs; r++)); do seconds "$@"; done | median
}
scan() { mv "$ngrams" "$ngrams.aside"; "$@"; mv "$ngrams.aside" "$ngrams"; }

printf '\n%-8s %-10s %-10s %9s %9s %9s %9s %9s %9s %9s %10s %10s\n' pattern count "grep count" \
    "idx cold" "scan cold" "grep cold" "idx warm" "scan warm" "grep warm" "idx/grep" "idx/scan c" \
    "idx/scan w"
while read -r pattern regex; do
    count=$("$tool" grep -c "$pattern" "$dir" || true)
    gcount=$(grep -c -i "$regex" "$dir/words" || true)
    drop
    ic=$(seconds "$tool" grep -c "$pattern" "$dir")
    drop
    sc=$(scan seconds "$tool" grep -c "$pattern" "$dir")
    drop
    gc=$(seconds grep -c -i "$regex" "$dir/words")
    cat "$list" "$list.ind" "$ngrams" "$dir/words" >/dev/null
    iw=$(warm "$tool" grep -c "$pattern" "$dir")
    mv "$ngrams" "$ngrams.aside"
    sw=$(warm "$tool" grep -c "$pattern" "$dir")
    mv "$ngrams.aside" "$ngrams"
    gw=$(warm grep -c -i "$regex" "$dir/words")
    awk -v p="$pattern" -v c="$count" -v g="$gcount" -v ic="$ic" -v sc="$sc" -v gc="$gc" \
        -v iw="$iw" -v sw="$sw" -v gw="$gw" 'BEGIN {
        printf "%-8s %-10s %-10s %9.3f %9.3f %9.3f %9.4f %9.4f %9.4f %9.3f %10.3f %10.3f\n",
            p, c, g, ic, sc, gc, iw, sw, gw, iw / gw, ic / sc, iw / sw }'
done <<'EOF'
*qx* qx
*ab#c* ab.c
*zzy* zzy
##### ^.....$
*ique ique$
*ing ing$
*ation ation$
c*ing ^c.*ing$
*a#e a.e$
ab* ^ab
*e* e
EOF

# Printing: the rows into wc -l against GNU grep's lines, warm, median of RUNS.
printed() { "$tool" grep "$1" "$dir" | wc -l; }
grepped() { grep -i "$1" "$dir/words" | wc -l; }
printf '\n%-8s %-10s %-10s %10s %10s %9s\n' pattern rows "grep rows" "rows warm" "grep warm" ratio
while read -r pattern regex; do
    cat "$list" "$list.ind" "$ngrams" "$dir/words" >/dev/null
    rows=$(printed "$pattern")
    lines=$(grepped "$regex")
    pw=$(warm printed "$pattern")
    gw=$(warm grepped "$regex")
    awk -v p="$pattern" -v r="$rows" -v l="$lines" -v pw="$pw" -v gw="$gw" 'BEGIN {
        printf "%-8s %-10s %-10s %10.3f %10.3f %9.3f\n", p, r, l, pw, gw, pw / gw }'
done <<'EOF'
*ing ing$
*e* e
EOF
