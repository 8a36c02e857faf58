# Starting and stopping a virtual X server (Xvfb) with GLX on a free display number.
# Source this file, then: start_virtual_display 1920x1080 (exports DISPLAY, sets
# VIRTUAL_DISPLAY_PID) and stop_virtual_display.

start_virtual_display() {
    local size=${1:-1920x1080}
    command -v Xvfb >/dev/null || { echo "Xvfb is missing (scripts/install-deps.sh installs it)" >&2; return 1; }
    local number_file
    number_file=$(mktemp)
    # Xvfb picks a free display number itself and writes it to the descriptor.
    Xvfb -displayfd 3 -screen 0 "${size}x24" +extension GLX -nolisten tcp -noreset \
        3>"$number_file" >/dev/null 2>&1 &
    VIRTUAL_DISPLAY_PID=$!
    local tries=0
    while [[ ! -s "$number_file" ]]; do
        if ! kill -0 "$VIRTUAL_DISPLAY_PID" 2>/dev/null || ((++tries > 200)); then
            rm -f "$number_file"
            echo "Xvfb did not start" >&2
            return 1
        fi
        sleep 0.05
    done
    export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
    rm -f "$number_file"
}

stop_virtual_display() {
    if [[ -n "${VIRTUAL_DISPLAY_PID:-}" ]]; then
        kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
        wait "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
        VIRTUAL_DISPLAY_PID=
    fi
}
