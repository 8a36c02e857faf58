#!/usr/bin/env bash
# Anagrams and racks from the n-gram index's anagram section, against the reading of every
# record (the n-gram file set aside) and GNU grep, measured in the same run on a list of
# realistic words (bench/realistic_wordlist) and a words-only copy of it:
#   the anagram section's size against the rest of the n-gram file;
#   `anagram -c` of the letters of words taken from the list at even places (exact anagrams),
#   and `anagram -c --within` of seven of their letters (a rack), and with a blank;
#   each from the index warm (median of RUNS) and cold (page cache dropped before each run:
#   needs root), read through without the index, and GNU grep -c -x -i '[letters]\{n\}' on the
#   words-only copy (the words of those letters and that length in any number: a superset the
#   cheapest scan can give, not the answer).
# Whole processes, output to a file.
#
# usage: bench/anagram.sh [BUILD_DIR=build] [LINES=100000000] [RUNS=5] [DIR]
# Without DIR the files live in a fresh directory under TMPDIR (default /tmp), removed at the
# end; with DIR the list, its line index and its n-gram index there are used (made when missing).
set -euo pipefail

build=$(realpath "${1:-build}")
lines=${2:-100000000}
runs=${3:-5}
dir=${4:-}
tool=$build/tarvolique-index
generator=$build/bench/realistic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index realistic_wordlist
[[ $(id -u) -eq 0 ]] || echo "not root: the cold runs are not cold" >&2

name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
if [[ -z $dir ]]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-anagram-bench.XXXXXX")
    trap 'rm -rf "$dir"' EXIT
fi
export LC_ALL=C
list=$dir/$name
ngrams=$list.ngrams

[[ -s $list ]] || "$generator" "$lines" "$list" 2>/dev/null
[[ -s $list.ind ]] || "$tool" build "$dir" >/dev/null
[[ -s $ngrams ]] || "$tool" build --ngrams "$dir" >/dev/null
[[ -s $dir/words ]] || cut -c15- "$list" >"$dir/words"
echo "list: $(wc -l <"$list") lines, $(stat -c %s "$list") bytes"

# The anagram section is the file's end: its offset is a field of the header (little-endian).
ngram_bytes=$(stat -c %s "$ngrams")
anagram_offset=$(od -An -t u8 -j 344 -N 8 "$ngrams" | tr -d ' ')
awk -v n="$ngram_bytes" -v a="$anagram_offset" 'BEGIN {
    printf "n-gram file %.0f bytes: anagram section %.0f bytes, %.3f of the rest of the file\n",
        n, n - a, (n - a) / a }'

drop() { [[ $(id -u) -eq 0 ]] && { sync; echo 3 >/proc/sys/vm/drop_caches; } || true; }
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

# Words of 7 to 9 letters from eight even places of the list.
size=$(stat -c %s "$list")
words=()
for ((i = 1; ${#words[@]} < 8 && i < 400; i++)); do
    # (tail ends on a closed pipe once head has its lines)
    w=$(tail -c +$((size / 401 * i)) "$list" | head -n 40 | cut -c15- | tr -d ' ' |
        awk 'length($0) >= 7 && length($0) <= 9 && /^[a-z]+$/ { print; exit }' || true)
    [[ -n $w ]] && words+=("$w")
done

printf '\n%-22s %9s %9s %9s %9s %9s %9s %9s\n' letters count "grep sup" "idx cold" "idx warm" \
    "read warm" "grep warm" "idx/grep"
measure() { # LABEL GREP-REGEX ANAGRAM-ARGS...
    local label=$1 regex=$2
    shift 2
    local count sup ic iw rw gw
    count=$("$tool" anagram -c "$@" "$dir" 2>/dev/null || true)
    sup=$(grep -c -x -i "$regex" "$dir/words" || true)
    drop
    ic=$(seconds "$tool" anagram -c "$@" "$dir")
    cat "$list.ind" "$ngrams" >/dev/null
    iw=$(warm "$tool" anagram -c "$@" "$dir")
    mv "$ngrams" "$ngrams.aside"
    rw=$(seconds "$tool" anagram -c "$@" "$dir")
    mv "$ngrams.aside" "$ngrams"
    cat "$dir/words" >/dev/null
    gw=$(seconds grep -c -x -i "$regex" "$dir/words")
    awk -v l="$label" -v c="$count" -v s="$sup" -v ic="$ic" -v iw="$iw" -v rw="$rw" -v gw="$gw" \
        'BEGIN { printf "%-22s %9s %9s %9.4f %9.4f %9.3f %9.3f %9.4f\n", l, c, s, ic, iw, rw, gw, iw / gw }'
}
for w in "${words[@]}"; do
    measure "$w" "[$w]\{${#w}\}" "$w"
done
for w in "${words[@]:0:4}"; do
    rack=${w:0:7}
    measure "--within $rack" "[$rack]\{1,7\}" --within "$rack"
    measure "--within ${rack:0:6}#" ".\{1,7\}" --within "${rack:0:6}#"
done
