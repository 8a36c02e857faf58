#!/usr/bin/env bash
# Q and the window's close button while the first lookup builds the index (end_during_build.sh).
E2E_CASES=${E2E_CASES:-q close}
source "$(dirname "${BASH_SOURCE[0]}")/end_during_build.sh"
