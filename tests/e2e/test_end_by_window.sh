#!/usr/bin/env bash
# Q, the window's close button, the window destroyed by another program and the X server going
# away while the first lookup builds the
# index (end_during_build.sh).
E2E_CASES=${E2E_CASES:-q close windowclose xlost}
source "$(dirname "${BASH_SOURCE[0]}")/end_during_build.sh"
