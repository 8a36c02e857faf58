#!/usr/bin/env bash
# ./test.sh: installs what is missing (the viewer's packages and the test tool chain), builds
# everything (Release, build/) and runs the whole suite. The
# end-to-end tests start their own virtual X servers; one more is started here for the run
# when there is no display at all.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${TARVOLIQUE_BUILD:-$root/build}" # where it builds; build/ unless told
source "$root/scripts/virtual-display.sh"

"$root/scripts/install-deps.sh" all
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVOLIQUE_TESTS=ON
cmake --build "$build" -j2

if [[ -z "${DISPLAY:-}" ]]; then
    trap stop_virtual_display EXIT
    start_virtual_display 1920x1080
fi
ctest --test-dir "$build" --output-on-failure -j2

if [[ -n "${CI:-}" ]]; then
    # The same suite under AddressSanitizer and UBSan, and the fuzz targets.
    "$root/scripts/sanitizer-suite.sh"
fi
