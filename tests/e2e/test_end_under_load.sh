#!/usr/bin/env bash
# SIGINT while the first lookup builds the index, with four busy loops taking the processors
# (end_during_build.sh): the viewer still ends by the signal, and no temporary file of either
# index is left.
E2E_CASES=${E2E_CASES:-sigint}
busy=()
e2e_own_cleanup() {
    local pid
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
}
for _ in 1 2 3 4; do
    yes >/dev/null &
    busy+=($!)
done
source "$(dirname "${BASH_SOURCE[0]}")/end_during_build.sh"
