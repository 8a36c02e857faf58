#!/usr/bin/env bash
# The window destroyed by another program (xdotool windowclose) and the X server going away while
# the first lookup builds the index (end_during_build.sh).
E2E_CASES=${E2E_CASES:-windowclose xlost}
source "$(dirname "${BASH_SOURCE[0]}")/end_during_build.sh"
