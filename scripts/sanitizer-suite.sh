#!/usr/bin/env bash
# The whole unit suite again under AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# plus a short bounded run of every libFuzzer target. ./test.sh runs it when CI is set.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-sanitize"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVOLIQUE_GUI=OFF -DTARVOLIQUE_SANITIZE=ON -DTARVOLIQUE_FUZZ=ON \
    -DFUZZ_SECONDS="${FUZZ_SECONDS:-15}" >/dev/null
cmake --build "$build" -j2
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j2 -E '^e2e\.'
