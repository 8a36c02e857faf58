#!/usr/bin/env bash
# scripts/soak-e2e.sh [RUNS=10] [BUILD_DIR=build]: runs the end-to-end tests RUNS times in a
# row, two at a time as CI runs them (ctest -L e2e -j2), while CPU hogs keep twice as many
# processes busy as there are cores. Prints a table of runs and failures per test and exits
# non-zero when any run failed; the output of failed runs is kept under BUILD_DIR/soak-e2e/.
# Run by hand on a built tree; it starts its own virtual display when there is none.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=${1:-10}
build=$(realpath -- "${2:-${TARVOLIQUE_BUILD:-$root/build}}")
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS] [BUILD_DIR]" >&2; exit 2; }
[[ -x "$build/tarvolique" ]] || { echo "soak-e2e: no viewer in $build; build it first" >&2; exit 2; }
source "$root/scripts/virtual-display.sh"

logs="$build/soak-e2e"
rm -rf "$logs"
mkdir -p "$logs"

hogs=()
finish() {
    local pid
    for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null || true; done
    stop_virtual_display
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

if [[ -z "${DISPLAY:-}" ]]; then
    start_virtual_display 1920x1080
fi

tests=$(ctest --test-dir "$build" -N -L e2e | sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\).*/\1/p')
[[ -n "$tests" ]] || { echo "soak-e2e: ctest lists no e2e tests in $build" >&2; exit 2; }
declare -A failures slowest_test
for test in $tests; do failures[$test]=0 slowest_test[$test]=0; done

busy=$(($(nproc) * 2))
for _ in $(seq "$busy"); do
    yes >/dev/null &
    hogs+=($!)
done
echo "soak-e2e: $runs runs of the e2e tests, two at a time, beside $busy busy processes"

slowest=0
for run in $(seq "$runs"); do
    out="$logs/run$run.log"
    start=$(date +%s)
    ctest --test-dir "$build" -L e2e -j2 --output-on-failure >"$out" 2>&1 || true
    seconds=$(($(date +%s) - start))
    ((seconds > slowest)) && slowest=$seconds
    failed=()
    for test in $tests; do
        took=$(sed -n "s/.*Test *#[0-9]*: $test \.* *[^0-9]* \([0-9]*\)\.[0-9]* sec.*/\1/p" "$out")
        ((${took:-0} > slowest_test[$test])) && slowest_test[$test]=$took
        # ctest marks a passing test "Passed"; anything else on its result line is a failure.
        if ! grep -Eq "Test +#[0-9]+: $test \.+ +Passed" "$out"; then
            failures[$test]=$((failures[$test] + 1))
            failed+=("$test")
        fi
    done
    if [[ ${#failed[@]} -eq 0 ]]; then
        rm -f "$out"
        echo "run $run: all passed in $seconds s"
    else
        echo "run $run: FAILED ${failed[*]} in $seconds s (output in $out)"
    fi
done

echo
printf '%-24s %5s %9s %10s\n' test runs failures slowest
total=0
for test in $tests; do
    printf '%-24s %5d %9d %8d s\n' "$test" "$runs" "${failures[$test]}" "${slowest_test[$test]}"
    total=$((total + failures[$test]))
done
echo "slowest run: $slowest s"
[[ $total -eq 0 ]] || { echo "soak-e2e: $total failed test runs" >&2; exit 1; }
rmdir "$logs" 2>/dev/null || true
echo "soak-e2e: no failures"
