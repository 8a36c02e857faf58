#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGINT while the first lookup builds the index (end_during_build.sh).
E2E_CASES=${E2E_CASES:-sigterm sighup sigint}
source "$(dirname "${BASH_SOURCE[0]}")/end_during_build.sh"
