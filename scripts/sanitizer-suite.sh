#!/usr/bin/env bash
# The whole unit suite again under AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# plus a short bounded run of every libFuzzer target; then the tests of the threaded parts (the
# scan, the watched build, the browse over the list while the index builds, the order of the reads,
# the index build and its block writer, the n-gram index, the background removal of a stopped
# build's file) under ThreadSanitizer.
# ./test.sh runs it when CI is set; `scripts/sanitizer-suite.sh tsan` runs the ThreadSanitizer
# stage alone (to repeat it, on a busy machine for instance).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
stages=${1:-all}
[[ $stages == all || $stages == tsan ]] || { echo "usage: $0 [tsan]" >&2; exit 2; }
build="$root/build-sanitize"
if [[ $stages == all ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARVOLIQUE_GUI=OFF -DTARVOLIQUE_SANITIZE=ON -DTARVOLIQUE_FUZZ=ON \
        -DFUZZ_SECONDS="${FUZZ_SECONDS:-15}" >/dev/null
    cmake --build "$build" -j2
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir "$build" --output-on-failure -j2 -E '^e2e\.'
fi

# ThreadSanitizer: every test that starts a thread (the headless platform presents on the
# program's own thread, so presenting has none here).
tsan="$root/build-tsan"
CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVOLIQUE_GUI=OFF -DTARVOLIQUE_TSAN=ON >/dev/null
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Without address randomisation (the build lists the tests by running them): ThreadSanitizer's
# fixed memory layout does not fit the wider randomisation of recent kernels.
norandom=(setarch "$(uname -m)" -R)
"${norandom[@]}" cmake --build "$tsan" -j2 --target tarvolique_tests
threaded='^(ReadArbiter|BrowserTest|BrowseWhileBuilding|ListLines|FilteredBrowse|Lookup|FaultInjection|IndexIdentity|WatchedBuild|LineIndex|MatchScan|MatchSet|IndexTool|IndexToolIdentity|IndexToolLeftovers|IndexImport|IndexGrep|IndexGrepPipe|IndexGrepWindows|IndexGrepRows|NgramIndex|Anagrams|BuildRoom|CancelledBuild|BackgroundNgrams|ForeignIndex)\.'
"${norandom[@]}" ctest --test-dir "$tsan" --output-on-failure -j2 -R "$threaded"
