# Sourced by the bench scripts.

# require_built BUILD_DIR TARGET...: each target's binary must be in BUILD_DIR (or BUILD_DIR/bench);
# otherwise says how to build them and ends the script.
require_built() {
    local build=$1 target
    shift
    for target in "$@"; do
        [[ -x $build/$target || -x $build/bench/$target ]] || {
            echo "missing $target (cmake --build $build --target $*)" >&2
            exit 1
        }
    done
}

# bench_workdir NAME: makes a fresh work directory ($work) under /tmp and sees that the viewer
# ($viewer_pid, when set), the virtual display and the directory are gone when the script ends.
# A wave-file sound configuration lies ready in $work/alsoft.conf: tones go nowhere audible.
bench_workdir() {
    source "$(dirname "${BASH_SOURCE[0]}")/../scripts/virtual-display.sh"
    work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolique-$1.XXXXXX")
    viewer_pid=
    trap bench_cleanup EXIT
    printf 'drivers = wave\n[wave]\nfile = %s\n' "$work/tones.wav" >"$work/alsoft.conf"
}
bench_cleanup() {
    # A viewer ended by the signal reports it through wait: that is no failure of the cleanup.
    [[ -n $viewer_pid ]] && kill "$viewer_pid" 2>/dev/null && { wait "$viewer_pid" 2>/dev/null || true; }
    stop_virtual_display
    rm -rf "$work"
}

# start_viewer_in DIR: starts $viewer in DIR with the bench's sound configuration; sets
# $viewer_pid.
start_viewer_in() {
    # Named as its folder: the viewer runs there even when it holds no word list.
    (cd "$1" && exec env ALSOFT_CONF="$work/alsoft.conf" "$viewer" "$1" >"$work/viewer.log" 2>&1) &
    viewer_pid=$!
}

# wait_viewer_window: waits for the viewer's window, sets $window and gives it the focus.
wait_viewer_window() {
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --name '^Tarvolique' 2>/dev/null | head -1) && [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] || { echo "no viewer window appeared" >&2; exit 1; }
    xdotool windowfocus --sync "$window"
}

# cpu_ticks: the viewer's processor time so far (user + system), in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$viewer_pid/stat"; }

# share_since TICKS NS: the viewer's processor share, in percent of one core, since cpu_ticks
# gave TICKS at the time NS (date +%s%N).
share_since() {
    awk -v t=$(($(cpu_ticks) - $1)) -v hz="$(getconf CLK_TCK)" -v ns=$(($(date +%s%N) - $2)) \
        'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'
}

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
