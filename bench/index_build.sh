#!/usr/bin/env bash
# Times the line index build (tarvolique-index build --force) against two baselines measured in
# the same run: dd copying a file of the index's size (the bytes the build must write anyway) and
# the one-line awk conversion a user might write instead. Prints medians, ratios and peak RSS.
#
# usage: bench/index_build.sh [BUILD_DIR=build] [RUNS=5] [LINE_COUNTS="1000000 10000000"]
# The lists live in a fresh directory under /tmp (TMPDIR to move it), removed at the end.
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-5}
counts=${3:-"1000000 10000000"}
tool=$build/tarvolique-index
generator=$build/bench/synthetic_wordlist
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_built "$build" tarvolique-index synthetic_wordlist
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-index-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
name='Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'

# Runs a command under /usr/bin/time after clearing its output and flushing earlier writes,
# and prints "elapsed_s peak_kib cpu_s" (elapsed to the nanosecond clock, cpu = user + system).
timed() {
    local output=$1 start end
    shift
    rm -f "$output"
    sync
    start=$(date +%s%N)
    /usr/bin/time -f '%M %U %S' -o "$work/time" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    awk -v ns=$((end - start)) '{ printf "%.4f %s %.2f\n", ns / 1e9, $1, $2 + $3 }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for count in $counts; do
    dir=$work/list-$count
    mkdir -p "$dir"
    "$generator" "$count" "$dir/$name"
    "$tool" build "$dir" >/dev/null
    cp "$dir/$name.ind" "$work/source-of-index-size"
    list_bytes=$(stat -c %s "$dir/$name")
    index_bytes=$(stat -c %s "$dir/$name.ind")
    # Warm the file cache for the inputs so every contender reads from memory.
    cat "$dir/$name" "$work/source-of-index-size" >/dev/null

    : >"$work/build" && : >"$work/dd" && : >"$work/awk"
    for ((run = 1; run <= runs; run++)); do
        timed "$dir/$name.ind" "$tool" build "$dir" --force >>"$work/build"
        timed "$work/dd-out" dd if="$work/source-of-index-size" of="$work/dd-out" bs=1M >>"$work/dd"
        timed "$work/awk-out" sh -c "awk '{ printf \"%-45.45s\\r\\n\", \$0 }' \"\$1\" >\"\$2\"" \
            awk "$dir/$name" "$work/awk-out" >>"$work/awk"
    done
    rm -f "$work/dd-out" "$work/awk-out"
    column() { cut -d' ' -f"$2" "$work/$1" | tr '\n' ' '; }
    minimum() { cut -d' ' -f"$2" "$work/$1" | sort -g | head -1; }
    build_s=$(cut -d' ' -f1 "$work/build" | median)
    dd_s=$(cut -d' ' -f1 "$work/dd" | median)
    awk_s=$(cut -d' ' -f1 "$work/awk" | median)
    build_cpu=$(cut -d' ' -f3 "$work/build" | median)
    dd_cpu=$(cut -d' ' -f3 "$work/dd" | median)
    awk_cpu=$(cut -d' ' -f3 "$work/awk" | median)
    rss_max=$(cut -d' ' -f2 "$work/build" | sort -g | tail -1)
    echo "== $count lines: list $((list_bytes / 1048576)) MiB, index $((index_bytes / 1048576)) MiB, $runs runs"
    echo "   elapsed s: build [$(column build 1)] dd [$(column dd 1)] awk [$(column awk 1)]"
    echo "   cpu s:     build [$(column build 3)] dd [$(column dd 3)] awk [$(column awk 3)]"
    awk -v b="$build_s" -v d="$dd_s" -v a="$awk_s" -v bc="$build_cpu" -v dc="$dd_cpu" \
        -v ac="$awk_cpu" -v r="$rss_max" -v bm="$(minimum build 1)" -v dm="$(minimum dd 1)" \
        -v am="$(minimum awk 1)" 'BEGIN {
        # /usr/bin/time counts hundredths: keep a zero from dividing.
        if (d == 0) d = 0.005; if (b == 0) b = 0.005; if (dm == 0) dm = 0.005
        if (bm == 0) bm = 0.005; if (dc == 0) dc = 0.005; if (bc == 0) bc = 0.005
        printf "   medians elapsed: build %.3f s, dd %.3f s, awk %.3f s\n", b, d, a
        printf "   build / dd = %.2f (goal <= 1.30)   awk / build = %.1f (goal >= 6)\n", b / d, a / b
        printf "   minimums elapsed: build %.3f s, dd %.3f s, awk %.3f s (build / dd %.2f, awk / build %.1f)\n", bm, dm, am, bm / dm, am / bm
        printf "   medians cpu: build %.2f s, dd %.2f s, awk %.2f s (build / dd %.2f, awk / build %.1f)\n", bc, dc, ac, bc / dc, ac / bc
        printf "   build peak RSS %.1f MiB (goal < 16)\n", r / 1024 }'
    rm -rf "$dir" "$work/source-of-index-size"
done
