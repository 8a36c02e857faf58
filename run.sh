#!/usr/bin/env bash
# ./run.sh [DIR]: installs what the viewer needs, builds the viewer alone and starts it with DIR
# as its working directory (default: demo/, a small sample word list). Without a display it runs
# on a virtual X server, lets the intro play, saves a screenshot and ends. The tests, their tool
# chain and tarvolique-index are ./test.sh's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${TARVOLIQUE_BUILD:-$root/build}" # where it builds; build/ unless told
source "$root/scripts/virtual-display.sh"

"$root/scripts/install-deps.sh" viewer
# The tests stay as a build folder had them; a fresh one is made without them.
tests=()
[[ -f "$build/CMakeCache.txt" ]] || tests=(-DTARVOLIQUE_TESTS=OFF)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${tests[@]}" >/dev/null
cmake --build "$build" -j2 --target tarvolique make-sample-wordlist

if [[ $# -ge 1 ]]; then
    workdir="$1"
else
    workdir="$root/demo"
    if [[ -x "$root/scripts/prepare-demo.sh" ]]; then
        TARVOLIQUE_BUILD="$build" "$root/scripts/prepare-demo.sh" "$workdir"
    fi
    mkdir -p "$workdir"
fi
[[ -d "$workdir" ]] || { echo "run.sh: $workdir is not a directory" >&2; exit 1; }
cd "$workdir"

if [[ -n "${DISPLAY:-}" ]]; then
    exec "$build/tarvolique" .
fi

# No display: show that it works on a virtual one and leave a screenshot behind.
viewer=
finish() {
    if [[ -n "$viewer" ]]; then
        kill "$viewer" 2>/dev/null || true
        wait "$viewer" 2>/dev/null || true
    fi
    stop_virtual_display
}
trap finish EXIT
start_virtual_display 1920x1080
"$build/tarvolique" . &
viewer=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Tarvolique' 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$viewer" 2>/dev/null || { echo "run.sh: the viewer ended early" >&2; exit 1; }
    sleep 0.1
done
[[ -n "$window" ]] || { echo "run.sh: no window appeared" >&2; exit 1; }
sleep 4 # the intro
shot="$build/screenshot.png"
import -window "$window" "png:$shot"
echo "No display: ran on a virtual one ($DISPLAY). Screenshot: $shot"
